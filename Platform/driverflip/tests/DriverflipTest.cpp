// The switcher records each call; without a bench nothing moves.
#include "driverflip/Driverflip.h"

#include "CapturedAppState.h"

#include <gtest/gtest.h>

namespace {

TEST(Driverflip, RecordsEachCallInOrder)
{
    benchtest::CapturedAppState state("DriverflipTests");
    ClearDriverflipCalls();
    EXPECT_TRUE(InitDriverflipTunneled(SwitchControllerUsb4));
    EXPECT_TRUE(CleanupDriverflipTunneled());
    const std::vector<DriverflipCall> calls = DriverflipCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].function, "InitDriverflipTunneled");
    EXPECT_EQ(calls[0].type, 3);
    EXPECT_EQ(calls[0].moved, 0u);
    EXPECT_EQ(calls[1].function, "CleanupDriverflipTunneled");
    EXPECT_EQ(calls[1].type, -1);
    ClearDriverflipCalls();
    EXPECT_TRUE(DriverflipCalls().empty());
}

} // namespace
