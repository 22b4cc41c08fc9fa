// The chapter 4 tests whose course the VIF decides, in the test process on the
// analyzer bench: TD 4.003's iterations for the declared and found re-timers,
// TD 4.005's on-board re-timers capped at the mailbox's fifteen indexes, and
// TD 4.020's captures by the product's top speed.
//
//   [Host]          analyzer computer with one Gen 3 unit
//     1 |  Gen 3 (re-timers as the case says)
//   [Device]
#include "TestsBench.h"

#include "benchsim/fabric/FabricSpec.h"
#include "fabrictests/logical/LogicalLayerTests.h"
#include "fabrictests/setup/SetupTypes.h"

#include <string>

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

} // namespace
