// TD 4.006 in the test process, without an analyzer where the suite has one:
// a conforming port passes in each usage, link-mode list and set-up; each
// lane fault fails the requirement that looks for it. The suite runs through
// benchcmd, with the analyzer, are in SuiteRunTest.
//
//   [Host]          AN_HOST_DFP1: the host's port 1 is the port under test; USB3 downstream adapter 6
//     1 |
//   [Device]        (compliance device)
#include "AccessBench.h"
#include "LanesAnalyzer.h"
#include "TestsBench.h"

#include "fabrictests/logical/LogicalLayerTests.h"
#include "fabrictests/setup/SetupTypes.h"

namespace {

// Usage value for a run without the analyzer. The TD then logs no stop of the analyzer and no
// background check, as the usage test below confirms with its count of 0 for usage 3.
constexpr std::uint64_t kLanesNoAnalyzer = 3;

class DFPLaneDisableEnableTest : public AccessBenchTest
{
protected:
    // Each call builds a new bench, a version 2 host with one version 2 device on its port 1, so
    // no lane state carries over from an earlier call. The fault goes into the builder before
    // InitOn, so it is in force from the start of the TD. The result is the TD's own; the log has
    // to be checked separately.
    bool Run(const char* fault = nullptr, unsigned generation = 3, std::uint64_t usage = kLanesNoAnalyzer)
    {
        fabric::LinkSpec link;
        link.generation = generation;
        BenchBuilder builder;
        builder.host().version(2).withUsb3(6).device(0, 1, {}, link).version(2);
        if (fault != nullptr)
            builder.fault(fault);
        InitOn(builder);
        return TD_4_6_DFPLaneDisableEnableTest(nullptr, 0, AN_HOST_DFP1, usage);
    }
    // Counts log entries and not occurrences: an entry that holds the text twice still adds 1.
    std::size_t Count(const std::string& text) const
    {
        std::size_t count = 0;
        for (const benchtest::CapturedEntry& entry : Entries())
            count += entry.text.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
};

TEST_F(DFPLaneDisableEnableTest, AConformingPortPassesEveryCheck)
{
    EXPECT_TRUE(Run());
    // The TD's return value alone does not show which statuses were logged, so the combined status
    // bits are masked for fail, abort and error. One such entry anywhere in the run makes the
    // result nonzero.
    EXPECT_EQ(StatusesLogged() & (TEST_STATUS_FAIL | TEST_STATUS_ABORT | TEST_STATUS_ERROR), 0u);
    EXPECT_TRUE(Logged("Part 3 - Configuration Space Validation."));
    EXPECT_TRUE(Logged("Verified that Lane 1 Adapter 2 field Link Credits Allocated is 0."));
    EXPECT_TRUE(Logged("Verified that Lane 0 Adapter 1 field Inter-Domain Time Initiator _IDTI_ is 0b."));
    EXPECT_TRUE(Logged("Verified that Lane 1 Adapter 2 field Target Link Width is 1."));
    EXPECT_TRUE(Logged("Verified that a Hot Plug Event with UPG = 1 (Unplug) was received for Lane 1 Adapter 2."));
    EXPECT_FALSE(Logged("Stopping analyzer")) << "no background check without an analyzer";
}

TEST_F(DFPLaneDisableEnableTest, EachLaneFaultFailsItsRequirement)
{
    struct Case
    {
        const char* fault;
        const char* line;
        const char* requirement;
    };
    // Each row pairs one fault with one line it must cause and the requirement cited for it. The
    // last two rows share a fault that keeps several fields after the disconnect, and each looks
    // at a different field and lane.
    const Case cases[] = {
        {"router.lane.plugged_when_disabled", "The Plugged bit is not 0b for Lane 1 Adapter 2 (Got 1b)",
         "USB4: 4.2.1.1.1.2"},
        {"router.lane.lane1_no_plug_event",
         "Did not receive a Hot Plug Event with UPG = 0 (Plug) for 0 0 0 0 0 0 0 Lane 1 Adapter 2.",
         "USB4: 4.2.1.3.3.5"},
        {"router.lane.lane1_no_unplug_event",
         "Did not receive a Hot Plug Event with UPG = 1 (Unplug) for 0 0 0 0 0 0 0 Lane 1 Adapter 2.",
         "USB4: 4.4.6.2.1.2"},
        {"router.disconnect.dfp_fields_kept", "Lane 0 Adapter 1 field Link Credits Allocated is not 0. (Got 2)",
         "USB4: 4.4.6.2.1.3"},
        {"router.disconnect.dfp_fields_kept", "Lane 1 Adapter 2 field Inter-Domain Time Initiator _IDTI_ is not 0b (Got 1b).",
         "USB4: 4.4.6.2.1.1.2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Without this, lines from the previous row would still be in the log and could satisfy
        // the checks of this one.
        ClearLog();
        EXPECT_FALSE(Run(c.fault, 2));
        // A failed check leaves two entries with different statuses: the detail line is an error,
        // and the requirement it breaks is the fail.
        EXPECT_EQ(StatusOf(c.line), TEST_STATUS_ERROR);
        EXPECT_EQ(StatusOf(c.requirement), TEST_STATUS_FAIL);
        EXPECT_TRUE(Logged("Part 3 - Configuration Space Validation.")) << "a failed check does not end the test";
    }
}

// With no device() call the host has nothing on port 1. The TD must return false and log an abort,
// so a missing partner is told apart from a failed check.
TEST_F(DFPLaneDisableEnableTest, ASetupWithoutADeviceRouterAborts)
{
    BenchBuilder builder;
    builder.host().version(2);
    InitOn(builder);
    EXPECT_FALSE(TD_4_6_DFPLaneDisableEnableTest(nullptr, 0, AN_HOST_DFP1, kLanesNoAnalyzer));
    EXPECT_NE(StatusesLogged() & TEST_STATUS_ABORT, 0u);
}

//   [Host]
//     1 |
//   [Hub]           AN_HUB_DFP1: the hub's port 3 is the port under test
//     3 |
//   [Device]
TEST_F(DFPLaneDisableEnableTest, AHubsDownstreamPortPasses)
{
    fabric::RouterSpec hub;
    hub.usb4Ports = 3;
    fabric::LinkSpec link;
    link.generation = 2;
    BenchBuilder builder;
    // The hub is router 1 on the host's adapter 1, and the device hangs on adapter 3 of router 1.
    // Adapters 3 and 4 are the two lanes of that port, which is why the line looked for below
    // names Lane 1 as Adapter 4.
    builder.host().version(2).withUsb3(6).device(0, 1, hub, link).version(2).withUsb3Down(8).device(1, 3, {}, link).version(2);
    InitOn(builder);
    EXPECT_TRUE(TD_4_6_DFPLaneDisableEnableTest(nullptr, 0, AN_HUB_DFP1, kLanesNoAnalyzer));
    EXPECT_TRUE(Logged("Verified that Lane 1 Adapter 4 field Lane Bonding _LB_ is 0b."));
}

// The analyzer bench with a Gen 3 product in its VIF: Gen 2, then Gen 3; the
// background check after each with the analyzer between the units only.
class DFPLaneDisableEnableUsages : public TestsOnBench
{
protected:
    CVendorInfoFile* Product(unsigned maxSpeed) { return Vif(LanesProductVif(maxSpeed)); }
    std::size_t Count(const std::string& text) const
    {
        std::size_t count = 0;
        for (const benchtest::CapturedEntry& entry : m_State.Entries())
            count += entry.text.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
};

TEST_F(DFPLaneDisableEnableUsages, EachUsageRunsEachLinkModeAndChecksTheTraceOnlyWithTheAnalyzer)
{
    struct Case
    {
        std::uint64_t usage;
        unsigned maxSpeed;
        std::size_t iterations;
    };
    // The analyzer unit stays the same and only the usage and the VIF speed change. Speed 1 gives
    // two iterations and speed 0 gives one. Usage 0 must therefore stop the analyzer 2 times and
    // then once, while usage 3 still runs both iterations but stops it 0 times.
    for (const Case& c : {Case{0, 1, 2}, Case{0, 0, 1}, Case{3, 1, 2}}) {
        SCOPED_TRACE(testing::Message() << "usage " << c.usage << ", VIF speed " << c.maxSpeed);
        BenchBuilder builder;
        builder.host().version(2).withUsb3(6).device(0, 1).version(2);
        Bench(analyzerbench::kGen3Unit, LanesAnalyzerComputer(), std::move(builder));
        EXPECT_TRUE(TD_4_6_DFPLaneDisableEnableTest(Product(c.maxSpeed), 1, AN_HOST_DFP1, c.usage)) << Failures();
        EXPECT_EQ(Count("Part 3 - Configuration Space Validation."), c.iterations);
        // The Gen 3 iteration is the second one, so its heading may appear just when two are
        // expected.
        EXPECT_EQ(Logged("Iteration G3"), c.iterations == 2);
        EXPECT_EQ(Count("Stopping analyzer and running Lane 0/Lane 1 Background Check..."),
                  c.usage == 0 ? c.iterations : 0u);
    }
}

} // namespace
