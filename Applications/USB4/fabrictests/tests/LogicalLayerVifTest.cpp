// The chapter 4 tests whose course the VIF decides, in the test process on the
// analyzer bench: TD 4.003's iterations for the declared and found re-timers,
// TD 4.005's on-board re-timers capped at the mailbox's fifteen indexes and its
// link modes by the product's top speed and asymmetric support, TD 4.009's
// Plugged checks and its port not found, and TD 4.020's captures by the product's top speed, with time
// synchronisation switched off when its window ends in an exception.
//
//   [Host]          analyzer computer with one Gen 3 unit (Gen 4 for a Gen 4 link)
//     1 |  Gen 3 (re-timers, Gen 4 and the cable as the case says)
//   [Device]
#include "HookedSleeps.h"
#include "TestsBench.h"

#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/FabricSpec.h"
#include "fabrictests/logical/LogicalLayerTests.h"
#include "fabrictests/setup/SetupTypes.h"
#include "fabricsvc/cm/ConnectionManager.h"

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace vifsample;

constexpr std::uint64_t kVifTestsComponent = 1;
constexpr std::uint64_t kVifTestsNoAnalyzer = 3;

class LogicalLayerVifTest : public TestsOnBench
{
protected:
    CVendorInfoFile* Product(unsigned maxSpeed, unsigned retimers)
    {
        return Vif(vifsample::Product({VifRouter({VifField("USB4_Spec_Version", 1)})}) +
                   Component({VifField("USB4_Router_Index", 0), VifField("USB4_Max_Speed", maxSpeed),
                              VifField("USB4_Num_Retimers", retimers), VifField("USB4_TBT3_Compatibility_Supported", 1)}));
    }
    void LinkWithRetimers(unsigned retimers)
    {
        fabric::LinkSpec link;
        link.retimers = retimers;
        BenchBuilder builder;
        builder.host().version(2).withUsb3(6).device(0, 1, fabric::RouterSpec{}, link).version(2);
        Bench(analyzerbench::kGen3Unit, analyzerbench::AnalyzerComputer(), std::move(builder));
    }
    std::size_t Count(const std::string& text) const
    {
        std::size_t count = 0;
        for (const benchtest::CapturedEntry& entry : m_State.Entries())
            count += entry.text.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
};

TEST_F(LogicalLayerVifTest, TheWriteErrorTestAddressesTheDeclaredRetimersByWhatTheLinkHolds)
{
    //   [Host] 1 --re-timer 1--re-timer 2--re-timer 3-- 1 [Device]: two declared on board, three found
    LinkWithRetimers(3);
    EXPECT_TRUE(TD_4_003_SBRegisterWriteErrorTest(Product(1, 2), kVifTestsComponent, AN_HOST_DFP1, kVifTestsNoAnalyzer))
        << Failures();
    EXPECT_TRUE(Logged("Found 3 Retimers on the link..."));
    EXPECT_TRUE(Logged("Found 2 On-Board Retimers..."));
    for (const char* iteration : {"AT Transaction...", "RT Transaction with Index 0...", "RT Transaction with Index 2...",
                                  "RT Transaction with Index 3..."})
        EXPECT_EQ(Count(std::string("Starting Iteration for ") + iteration), 1u) << iteration;
    EXPECT_EQ(Count("Starting Iteration for "), 4u);
}

TEST_F(LogicalLayerVifTest, ADeclaredRetimerThatDoesNotAnswerFailsTheSidebandTests)
{
    //   [Host] 1 --(re-timers as found)-- 1 [Device]: more declared on board than the link holds
    using SidebandTest = bool (*)(CVendorInfoFile*, std::uint64_t, std::uint64_t, std::uint64_t);
    struct Case
    {
        const char* name;
        SidebandTest test;
        unsigned declared;
        unsigned found;
        std::vector<unsigned> missing; // the declared re-timers named
        const char* requirement;
        std::size_t iterations;
    };
    const Case cases[] = {
        {"TD 4.002, one declared, none found", TD_4_002_FEhDataSymbolTest, 1, 0, {1}, "USB4: 4.1.1.2.4.4", 2},
        {"TD 4.003, one declared, none found", TD_4_003_SBRegisterWriteErrorTest, 1, 0, {1}, "USB4: 4.1.1.3.1.12", 2},
        {"TD 4.003, two declared, one found", TD_4_003_SBRegisterWriteErrorTest, 2, 1, {1}, "USB4: 4.1.1.3.1.12", 3},
        {"TD 4.002, two declared, none found", TD_4_002_FEhDataSymbolTest, 2, 0, {1, 2}, "USB4: 4.1.1.2.4.4", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkWithRetimers(c.found);
        EXPECT_FALSE(c.test(Product(1, c.declared), kVifTestsComponent, AN_HOST_DFP1, kVifTestsNoAnalyzer));
        for (const unsigned retimer : c.missing)
            EXPECT_EQ(StatusOf("On-Board Retimer " + std::to_string(retimer) + " declared in the VIF does not answer " +
                               "on the link (found " + std::to_string(c.found) + " Retimers for " +
                               std::to_string(c.declared) + " On-Board Retimers): its iteration cannot run."),
                      TEST_STATUS_ERROR)
                << retimer;
        EXPECT_EQ(Count(c.requirement), c.missing.size());
        // Only the port's own entries and the re-timers found run, each once.
        EXPECT_EQ(Count("Starting Iteration for "), c.iterations);
        EXPECT_EQ(Count("Starting Iteration for RT Transaction with Index 0..."), 1u);
        for (const benchtest::CapturedEntry& entry : m_State.Entries())
            EXPECT_EQ(entry.status & TEST_STATUS_ABORT, 0u) << entry.text;
    }
}

TEST_F(LogicalLayerVifTest, ADeclaredRetimerThatAnswersPassesTheFEhTest)
{
    //   [Host] 1 --re-timer 1-- 1 [Device]: the one declared on board is found
    LinkWithRetimers(1);
    EXPECT_TRUE(TD_4_002_FEhDataSymbolTest(Product(1, 1), kVifTestsComponent, AN_HOST_DFP1, kVifTestsNoAnalyzer))
        << Failures();
    EXPECT_EQ(Count("Starting Iteration for RT Transaction with Index 1..."), 1u);
    EXPECT_FALSE(Logged("does not answer on the link"));
}

TEST_F(LogicalLayerVifTest, TheLaneInitialisationTestAddressesNoMoreThanFifteenRetimers)
{
    LinkWithRetimers(0);
    TD_4_5_LaneInitializationPhaseTest(Product(0, 300), kVifTestsComponent, AN_HOST_DFP1, kVifTestsNoAnalyzer, 0);
    EXPECT_EQ(StatusOf("The VIF declares 300 on-board re-timers; only re-timer indexes 1 to 15 can be addressed."),
              TEST_STATUS_ERROR);
    EXPECT_TRUE(Logged("Sideband Register Space Verification - On-Board Re-timer 15"));
    EXPECT_FALSE(Logged("Sideband Register Space Verification - On-Board Re-timer 16"));
    EXPECT_FALSE(Logged("Sideband Register Space Verification - On-Board Re-timer 0\n"));
}

// TD 4.005 without an analyzer: the link modes it runs by the product's top speed and asymmetric
// support and by what the link reaches.
TEST_F(LogicalLayerVifTest, TheLaneInitialisationTestRunsTheLinkModesTheProductAndItsLinkAllow)
{
    struct Case
    {
        const char* name;
        unsigned maxSpeed;   // the VIF's: 1 Gen 3, 2 Gen 4
        unsigned generation; // the link's
        bool asymmetricCable;
        std::uint64_t asymmetric;
        std::vector<std::string> iterations;
        const char* line;
    };
    const Case cases[] = {
        {"Gen 3, symmetric", 1, 3, true, 0, {"G2x2", "G3x1", "G3x2", "G2x2RSFEC", "G3x1RSFEC", "G3x2RSFEC"}, nullptr},
        {"Gen 3, asymmetric", 1, 3, true, 1, {}, "Skipping Asymmetric link testing, as UUT does not support Asymmetric links."},
        {"Gen 4, asymmetric over an asymmetric cable", 2, 4, true, 1, {"G4 TXx3", "G4 RXx3"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fabric::LinkSpec link;
        link.generation = c.generation;
        link.cable.asymmetric = c.asymmetricCable;
        BenchBuilder builder;
        builder.host().version(2).withUsb3(6).device(0, 1, fabric::RouterSpec{}, link).version(2);
        Bench(c.generation == 4 ? analyzerbench::kGen4Unit : analyzerbench::kGen3Unit, analyzerbench::AnalyzerComputer(),
              std::move(builder));
        CVendorInfoFile* vif = Vif(vifsample::Product({VifRouter({VifField("USB4_Spec_Version", 1)})}) +
                                   Component({VifField("USB4_Router_Index", 0), VifField("USB4_Max_Speed", c.maxSpeed),
                                              VifField("USB4_Num_Retimers", 0), VifField("USB4_TBT3_Compatibility_Supported", 1),
                                              VifField("USB4_Asymmetric_3_Tx_Support", 1),
                                              VifField("USB4_Asymmetric_3_Rx_Support", 1)}));
        TD_4_5_LaneInitializationPhaseTest(vif, kVifTestsComponent, AN_HOST_DFP1, kVifTestsNoAnalyzer, c.asymmetric);
        std::vector<std::string> iterations;
        for (const benchtest::CapturedEntry& entry : m_State.Entries()) {
            if (entry.text.rfind("Test Iteration:  ", 0) == 0)
                iterations.push_back(entry.text.substr(17, entry.text.find('\n', 17) - 17));
        }
        EXPECT_EQ(iterations, c.iterations);
        if (c.line != nullptr) {
            EXPECT_TRUE(Logged(c.line)) << c.line;
        }
        m_State.Clear();
    }
}

// A Gen 3 product: Gen 2, then Gen 3, each checked for Plugged after its training.
TEST_F(LogicalLayerVifTest, TheAdapterTestFindsPluggedAfterEachTrainingUnlessItStaysClear)
{
    for (const bool faulty : {false, true}) {
        SCOPED_TRACE(faulty ? "Plugged not set" : "conforming");
        fabric::LinkSpec link;
        BenchBuilder builder;
        builder.host().version(2).withUsb3(6).device(0, 1, fabric::RouterSpec{}, link).version(2);
        if (faulty)
            builder.fault("router.lane.plugged_not_set");
        Bench(analyzerbench::kGen3Unit, analyzerbench::AnalyzerComputer(), std::move(builder));
        TD_4_9_LaneInitializationAdapterTest(Product(1, 0), kVifTestsComponent, AN_HOST_DFP1);
        EXPECT_EQ(Count("Checking Plugged field on 0 0 0 0 0 0 0 Adapter 1"), 2u);
        EXPECT_EQ(Count("Plugged field is 1b Verified."), faulty ? 0u : 2u);
        const std::string unset = "Adapter 1, Register ADP_CS_4, field Plugged is not set to 1b (Got 0b).";
        EXPECT_EQ(Logged(unset), faulty);
        EXPECT_EQ(Logged("USB4: 4.2.1.3.3.6"), faulty);
        if (faulty) {
            EXPECT_EQ(StatusOf(unset), TEST_STATUS_ERROR);
            EXPECT_EQ(StatusOf("USB4: 4.2.1.3.3.6"), TEST_STATUS_FAIL);
        }
    }
}

// The cable comes out as the Gen 2 link mode is set: no connected port of the router under test
// is found, and the test fails saying so instead of reading a port that is not there.
TEST_F(LogicalLayerVifTest, TheAdapterTestFailsWhenNoConnectedPortIsFound)
{
    LinkWithRetimers(0);
    HookedSleeps clock(Clock::Source());
    bool unplugged = false;
    clock.hook = [&](Clock::duration) {
        if (!unplugged && Logged("Setting link mode to Gen 2, 2 lanes, RS-FEC on")) {
            unplugged = true;
            TheBench().find<fabric::Fabric>()->unplug(fabric::Route{1});
        }
    };
    bool verdict = true;
    {
        ClockOverride installed(clock);
        verdict = TD_4_9_LaneInitializationAdapterTest(Product(1, 0), kVifTestsComponent, AN_HOST_DFP1);
    }
    EXPECT_FALSE(verdict);
    EXPECT_EQ(StatusOf("Unable to find connected adapter number (FF)"), TEST_STATUS_FAIL);
    EXPECT_EQ(Count("Unable to find connected adapter number (FF)"), 2u) << "at Gen 2 and at Gen 3";
    EXPECT_FALSE(Logged("Checking Plugged field"));
}

// A Gen 3 product: ten captures at Gen 2, then ten at Gen 3 (a Gen 2 product stops after the first ten).
TEST_F(LogicalLayerVifTest, TheSkewTestCapturesTenTimesForEachSpeedTheProductReaches)
{
    LinkWithRetimers(0);
    TD_4_020_TxSkewTest(Product(1, 0), kVifTestsComponent, AN_HOST_DFP1);
    EXPECT_EQ(Count(" Iteration "), 20u);
    EXPECT_EQ(Count("G2x2RSFEC Iteration 10:"), 1u);
    EXPECT_EQ(Count("G3x2RSFEC Iteration 10:"), 1u);
    EXPECT_EQ(Count("Setting TMU Mode to Off..."), 20u) << "time synchronisation goes off after each";
}

// The first capture's 5 ms window throws: the test aborts there, and time
// synchronisation goes off on the link all the same.
TEST_F(LogicalLayerVifTest, TheSkewTestSwitchesTimeSynchronisationOffWhenItsWindowThrows)
{
    LinkWithRetimers(0);
    HookedSleeps clock(Clock::Source());
    clock.hook = [this](Clock::duration length) {
        if (length == std::chrono::milliseconds(5) && Logged("Waiting 5 ms..."))
            throw std::runtime_error("the window broke");
    };
    bool verdict = true;
    {
        ClockOverride installed(clock);
        verdict = TD_4_020_TxSkewTest(Product(1, 0), kVifTestsComponent, AN_HOST_DFP1);
    }
    EXPECT_FALSE(verdict);
    EXPECT_EQ(Count(" Iteration "), 1u);
    EXPECT_EQ(Count("Setting TMU Mode to Off..."), 1u);
    EXPECT_NE(StatusOf("the window broke").value_or(0) & TEST_STATUS_ABORT, 0u);
    EXPECT_EQ(ConnectionManager::getTSPacketInterval("0 0 0 0 0 0 1"), 0) << "the device's time synchronisation is off";
}

} // namespace
