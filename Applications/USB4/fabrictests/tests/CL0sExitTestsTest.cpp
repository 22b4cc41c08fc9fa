// TD 4.014, 4.015 and 4.016 in the test process: the CL0s members' runs and
// their early ends, and the exit initiation test's three iterations with the
// script's parameters, on the set-ups the suite does not reach.
#include "ClxTestsBench.h"

#include "fabrictests/logical/LogicalLayerTests.h"
#include "fabrictests/setup/SetupTypes.h"

namespace {

class ClxExitTestsOnBench : public ClxTestsOnBench
{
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
    EXPECT_FALSE(Run(&TD_4_016_CLxExitInitiationTest, Product(0, 1), EX_DEV_UFP1));
    EXPECT_EQ(StatusOf("Internal error - bad setup type(14)"), TEST_STATUS_FAIL);
    EXPECT_EQ(Runs(), 0u);
}

} // namespace
