// The clean-up guards on the bench: hot plug processing turned back on, a
// single-hop path whose tear-down fails reported without escaping, an
// unarmed guard that does nothing, the PCIe path's guard that tears down only
// a path the test left up, and user aborts as they were before.
//
//   [Host]
//     1 |
//   [Device]
#include "AccessBench.h"

#include "fabrictests/core/TestCleaners.h"

#include "fabricsvc/hal/HALRings.h"
#include "groundwork/UserAbort.h"

namespace {

class TestCleanersTest : public AccessBenchTest
{
};

TEST_F(TestCleanersTest, HotPlugProcessingComesBackOn)
{
    InitOn(HostAndDevice());
    ASSERT_EQ(HALSetAllowPlugEventProcess(false), TEST_STATUS_PASS);
    {
        CTestCleanerPlugProcessing guard;
    }
    bool allowed = false;
    HALGetAllowPlugEventProcess(&allowed);
    EXPECT_TRUE(allowed);
    EXPECT_FALSE(ZelUserAbort::IsPaused());
    EXPECT_EQ(StatusesLogged(), TEST_STATUS_PASS);
}

TEST_F(TestCleanersTest, AnUnarmedGuardDoesNothing)
{
    InitOn(HostAndDevice());
    {
        CTestCleanerPathSingleHop guard{false, CSafeString("0 0 0 0 0 0 9"), 1, 8, 1, 1};
    }
    EXPECT_TRUE(Entries().empty());
}

TEST_F(TestCleanersTest, AFailedTearDownIsReportedAndGoesNoFurther)
{
    InitOn(HostAndDevice());
    ZelUserAbort::UserAbortPause();
    {
        // No router answers at this route.
        CTestCleanerPathSingleHop guard{true, CSafeString("0 0 0 0 0 0 9"), 1, 8, 1, 1};
    }
    const auto line = Find("Failed to teardown single hop Path at end of test.");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->status, TEST_STATUS_ERROR);
    // A pause that was there before stays.
    EXPECT_TRUE(ZelUserAbort::IsPaused());
    ZelUserAbort::UserAbortResume();
}

TEST_F(TestCleanersTest, AFailedLoopbackTearDownIsReported)
{
    InitOn(HostAndDevice());
    {
        // No router answers at this route.
        CTestCleanerHostInterfacePathOneSided oneSided{true, AN_HOST_DFP1, CSafeString("0 0 0 0 0 0 9"), 1, 5, 8, 1, 1};
        CTestCleanerHostInterfacePath unarmed{false, AN_HOST_DFP1, CSafeString(kHostRoute), CSafeString(kDeviceRoute),
                                              1, 1, 8, 1, 1};
    }
    EXPECT_EQ(Find("Tearing down Host Interface loopback path...")->status, TEST_STATUS_PASS);
    const auto line = Find("Failed to teardown Host Interface Loopback Path at end of test.");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->status, TEST_STATUS_ERROR);
    EXPECT_FALSE(ZelUserAbort::IsPaused());
}

TEST_F(TestCleanersTest, ThePCIePathGuardTearsDownOnlyAPathStillUp)
{
    InitOn(HostAndDevice());
    constexpr TunnelingAdapters kOpen{0xFF, 0xFF, 0xFF, 0xFF};
    {
        // The test tore the path down itself.
        CTestCleanerPCIePath done{false, AN_HOST_DFP1, CSafeString(kHostRoute), CSafeString(kDeviceRoute), kOpen,
                                  kOpen, TEARDOWN_BOTH_ENDS};
    }
    EXPECT_TRUE(Entries().empty());
    {
        // The test left early with the path up.
        CTestCleanerPCIePath left{true, AN_HOST_DFP1, CSafeString(kHostRoute), CSafeString(kDeviceRoute), kOpen,
                                  kOpen, TEARDOWN_BOTH_ENDS};
    }
    const auto line = Find("Tearing down PCIe path...");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->status, TEST_STATUS_PASS);
    EXPECT_FALSE(ZelUserAbort::IsPaused());
}

} // namespace
