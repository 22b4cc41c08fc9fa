// TD 4.014, 4.015 and 4.016 in the test process: the CL0s members' runs and
// their early ends, and the exit initiation test's three iterations with the
// script's parameters, on the set-ups the suite does not reach.
#include "ClxTestsBench.h"
#include "HookedSleeps.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/logical/LogicalLayerTests.h"
#include "fabrictests/setup/SetupTypes.h"

#include <string>

namespace {

class ClxExitTestsOnBench : public ClxTestsOnBench
{
protected:
    // The value every SetScriptVar request of the run gave the variable ("" when none did, "mixed"
    // when they differ).
    std::string ScriptVariable(const std::string& name) const
    {
        const std::string named = "\"value\": \"" + name + "\"";
        const std::string valueKey = "\"value\": \"";
        std::string value;
        for (const benchtest::CapturedEntry& entry : m_State.Entries()) {
            const std::size_t at = entry.text.find(named);
            if (entry.text.find("\"SetScriptVar\"") == std::string::npos || at == std::string::npos)
                continue;
            const std::size_t from = entry.text.find(valueKey, at + named.size());
            if (from == std::string::npos)
                return "unreadable";
            const std::size_t begin = from + valueKey.size();
            const std::string set = entry.text.substr(begin, entry.text.find('"', begin) - begin);
            if (!value.empty() && value != set)
                return "mixed";
            value = set;
        }
        return value;
    }
    // Runs the test with the user's abort request raised once the log holds `after`.
    bool RunAbortingAfter(ClxTest test, SETUP_TYPE setup, const char* after)
    {
        HookedSleeps clock(m_Clock);
        clock.hook = [&](Clock::duration) {
            if (Logged(after))
                CUIUpdate::GetUIUpdate()->AbortFunction(true);
        };
        ClockOverride installed(clock);
        const bool passed = Run(test, Product(0, 1), setup);
        CUIUpdate::GetUIUpdate()->AbortFunction(false);
        return passed;
    }
};

TEST_F(ClxExitTestsOnBench, EachCl0sMemberRunsBothExitTimesWithItsOwnRunNames)
{
    const struct {
        ClxTest test;
        SETUP_TYPE setup;
        const char* banner;
        const char* firstRun;
        const char* lastRun;
    } members[] = {
        {&TD_4_014_CL0sTestNoRetimers, EX_HOST_DFP1, "Exit Time = 375 Symbol Time + 100 ns", "TD 4.014 Symbol Time DFP",
         "TD 4.014 30 Seconds DFP"},
        {&TD_4_015_CL0sTestRetimers, EX_HOST_DFP1, "Exit Time = Symbol Times + 100 ns", "TD 4.015 Symbol Time DFP",
         "TD 4.015 30 Seconds DFP"},
        {&TD_4_014_CL0sTestNoRetimers, EX_DEV_UFP1, "Exit Time = 375 Symbol Time + 100 ns", "TD 4.014 symbolTime UFP",
         "TD 4.014 30 Seconds UFP"},
    };
    for (const auto& member : members) {
        SCOPED_TRACE(member.firstRun);
        EXPECT_TRUE(Run(member.test, Product(0, 1), member.setup)) << Failures();
        EXPECT_EQ(Runs(), 2u);
        EXPECT_TRUE(Logged(member.banner));
        EXPECT_TRUE(Logged(member.firstRun));
        EXPECT_TRUE(Logged(member.lastRun));
        EXPECT_TRUE(Logged("Test Finished."));
    }
}

TEST_F(ClxExitTestsOnBench, TheCl0sTestsEndEarlyAsTheVifOrTheirSetupSays)
{
    // A product with re-timers: only TD 4.014 skips it.
    EXPECT_TRUE(Run(&TD_4_014_CL0sTestNoRetimers, Product(1, 1), EX_DEV_UFP1));
    EXPECT_TRUE(Logged("Test only applies to PUTs that do not have on-board re-timers. Skipping..."));
    EXPECT_EQ(Runs(), 0u);
    // The VIF's CL0s 0 on the UFP set-up: not tested.
    EXPECT_TRUE(Run(&TD_4_015_CL0sTestRetimers, Product(0, 1, true, 0), EX_DEV_UFP1));
    EXPECT_TRUE(Logged("Not testing CL0s because VIF reports that UUT does not support CL0s state."));
    EXPECT_EQ(Runs(), 0u);
    // The adapter supports CL0s where the VIF says 0: a fail in both runs, which both run.
    EXPECT_FALSE(Run(&TD_4_014_CL0sTestNoRetimers, Product(0, 1, true, 0), EX_HOST_DFP1));
    EXPECT_EQ(Count("VIF incorrectly reports CL0s support = 0"), 2u);
    EXPECT_EQ(Runs(), 2u);
    EXPECT_FALSE(Run(&TD_4_014_CL0sTestNoRetimers, Product(0, 1), AN_HOST_DFP1));
    EXPECT_TRUE(Logged("Exit Time = 375 Symbol Time + 100 ns"));
    EXPECT_NE(StatusOf("Internal error - bad setup type(0)"), 0xFFFFFFFFu);
}

TEST_F(ClxExitTestsOnBench, TheExitInitiationTestRunsCl2Cl1AndCl0sOnlyOnTheDfpSetups)
{
    // The script's verdict needs the link idle before the read, which this bench's manual clock
    // never lets it be: the suite's runs judge it.
    Run(&TD_4_016_CLxExitInitiationTest, Product(0, 1), EX_HOST_DFP1);
    EXPECT_EQ(Runs(), 3u);
    EXPECT_FALSE(Logged("VIF incorrectly reports"));
    EXPECT_FALSE(Logged("Failure:  "));
    for (const char* state : {"CL2", "CL1", "CL0s"}) {
        SCOPED_TRACE(state);
        EXPECT_TRUE(Logged(std::string("Sending the exerciser a Read Request to initiate exit from ") + state));
        EXPECT_TRUE(Logged(std::string("TD 4.016 ") + state + " DFP"));
    }
    EXPECT_TRUE(Logged("Test Finished."));
    EXPECT_EQ(ScriptVariable("isDeviceRouter"), "0") << "the host router is the router under test";
    EXPECT_FALSE(Run(&TD_4_016_CLxExitInitiationTest, Product(0, 1), EX_DEV_UFP1));
    EXPECT_EQ(StatusOf("Internal error - bad setup type(14)"), TEST_STATUS_FAIL);
    EXPECT_EQ(Runs(), 0u);
}

TEST_F(ClxExitTestsOnBench, TheCl0sTestsEndEarlyWithoutADownstreamAdapterOrOnAnAbortBetweenRuns)
{
    // Nothing below the hub's adapter 3: the set-up finds no downstream adapter to test as the
    // exerciser starts, and the test ends before any CL0s step.
    Build(Topology::HubAlone);
    EXPECT_FALSE(Run(&TD_4_014_CL0sTestNoRetimers, Product(0, 1), EX_HUB_DFP1));
    EXPECT_TRUE(Logged("Number of active downstream USB4 adapters doesn't match expected setup on TopologyID 0 0 0 0 0 0 1"));
    EXPECT_FALSE(Logged("PUT CL0s support"));
    EXPECT_FALSE(Logged("Exit Time = 30 Seconds")) << "an unsupported first run ends the test";

    Build();
    EXPECT_FALSE(RunAbortingAfter(&TD_4_014_CL0sTestNoRetimers, EX_HOST_DFP1, "Exit Time = 375 Symbol Time + 100 ns"));
    EXPECT_NE(StatusOf("Test aborted by user"), 0xFFFFFFFFu);
    EXPECT_EQ(Runs(), 1u);
    EXPECT_FALSE(Logged("Exit Time = 30 Seconds")) << "the second run does not start";
    EXPECT_FALSE(Logged("Test Finished."));
}

TEST_F(ClxExitTestsOnBench, TheExitInitiationTestOnTheHubTellsTheScriptItTestsADeviceRouter)
{
    Build(Topology::Hub);
    Run(&TD_4_016_CLxExitInitiationTest, Product(0, 1), EX_HUB_DFP1);
    EXPECT_EQ(Runs(), 3u);
    EXPECT_FALSE(Logged("Failure:  ")) << Failures();
    for (const char* run : {"TD 4.016 CL2 DFP", "TD 4.016 CL1 DFP", "TD 4.016 CL0s DFP"})
        EXPECT_TRUE(Logged(run)) << run;
    EXPECT_EQ(ScriptVariable("isDeviceRouter"), "1");
    EXPECT_TRUE(Logged("Test Finished."));
}

TEST_F(ClxExitTestsOnBench, AnAbortRequestAfterTheCl1IterationSkipsCl0s)
{
    EXPECT_FALSE(RunAbortingAfter(&TD_4_016_CLxExitInitiationTest, EX_HOST_DFP1, "CL1 iteration:"));
    EXPECT_NE(StatusOf("Aborting test."), 0xFFFFFFFFu);
    EXPECT_EQ(Runs(), 2u);
    EXPECT_TRUE(Logged("TD 4.016 CL1 DFP"));
    EXPECT_FALSE(Logged("CL0s iteration:"));
    EXPECT_FALSE(Logged("Test Finished."));
}

} // namespace
