// The busy waits: they pass the clock's time, on whatever clock is installed.
#include "groundwork/Clock.h"
#include "hostchecks/common/Delays.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

TEST(Delays, EachWaitsItsLengthOnAManualClock)
{
    ManualClock clock;
    // Replaces the clock behind Clock::now() while in scope, so the start is read after it.
    ClockOverride installed(clock);
    const auto start = Clock::now();
    delayus(250);
    EXPECT_EQ(Clock::now() - start, std::chrono::microseconds(250));
    delayms(7);
    // The waits add up from one start: 250 us + 7 ms = 7250 us, and the 40 ns below make 7250040
    // ns.
    EXPECT_EQ(Clock::now() - start, std::chrono::microseconds(7250));
    delayns(40);
    EXPECT_EQ(Clock::now() - start, std::chrono::nanoseconds(7250040));
}

TEST(Delays, ZeroReturnsAtOnce)
{
    ManualClock clock;
    ClockOverride installed(clock);
    const auto start = Clock::now();
    delayus(0);
    delayms(0);
    EXPECT_EQ(Clock::now(), start);
}

TEST(Delays, OnTheSteadyClockTheTimeHasPassed)
{
    const auto start = std::chrono::steady_clock::now();
    delayus(300);
    // Only a lower bound, since a real thread may be held up longer.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::microseconds(300));
}

} // namespace
