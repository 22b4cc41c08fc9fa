#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "groundwork/Clock.h"
#include "groundwork/TimeScale.h"

namespace {

struct ScaleCase {
    const char* value; // null: unset
    std::uint32_t factor;
    bool error;
};

TEST(TimeScale, ReadsAWholeNumberFromTheEnvironment)
{
    const ScaleCase cases[] = {
        {nullptr, 0, false}, {"", 0, false},          {"1", 1, false},        {"1000", 1000, false},
        {"1000000", 1000000, false}, {"1000001", 0, true}, {"0", 0, true},    {"-5", 0, true},
        {"12x", 0, true},     {" 12", 0, true},        {"99999999999999999999", 0, true},
    };
    for (const ScaleCase& c : cases) {
        if (c.value)
            setenv("ZEL_TIME_SCALE", c.value, 1);
        else
            unsetenv("ZEL_TIME_SCALE");
        const TimeScaleSetting setting = ReadTimeScale();
        EXPECT_EQ(setting.factor, c.factor) << (c.value ? c.value : "unset");
        EXPECT_EQ(!setting.error.empty(), c.error) << (c.value ? c.value : "unset");
    }
    setenv("ZEL_TIME_SCALE", "abc", 1);
    EXPECT_EQ(ReadTimeScale().error, "ZEL_TIME_SCALE must be a whole number from 1 to 1000000, not \"abc\"");
    unsetenv("ZEL_TIME_SCALE");
}

TEST(TimeScale, RunsTheProcessClockFaster)
{
    using namespace std::chrono_literals;
    InstallTimeScale(100000);
    EXPECT_EQ(InstalledTimeScale(), 100000u);
    const Clock::time_point before = Clock::now();
    // Ten seconds of clock time pass in a tenth of a millisecond.
    Clock::sleep_for(10s);
    EXPECT_GE(Clock::now() - before, 10s);
    InstallTimeScale(1);
    EXPECT_EQ(InstalledTimeScale(), 1u);
}

} // namespace

// Sleeps and spins end at once and move the stepped clock by their length, every reading moves it
// a step, and a wait in real time neither moves it nor ends early; a scale asked for later
// replaces it.
TEST(TimeScale, SteppedClockMovesByReadingsAndSleepsOnly)
{
    using namespace std::chrono_literals;
    InstallSteppedClock();
    EXPECT_TRUE(SteppedClockInstalled());
    const Clock::time_point first = Clock::now();
    EXPECT_EQ(Clock::now() - first, kSteppedClockStep);
    const Clock::time_point beforeSleep = Clock::now();
    Clock::sleep_for(1h);
    EXPECT_EQ(Clock::now() - beforeSleep, 1h + kSteppedClockStep);

    const Clock::time_point beforeRealWait = Clock::now();
    const auto wallStart = std::chrono::steady_clock::now();
    Clock::real_sleep_for(2ms);
    EXPECT_GE(std::chrono::steady_clock::now() - wallStart, 2ms);
    EXPECT_EQ(Clock::now() - beforeRealWait, kSteppedClockStep) << "a real wait does not move the clock";

    const Clock::time_point beforeSpin = Clock::now();
    EXPECT_EQ(Clock::Source().real_wait(5ms), Clock::duration::zero()) << "a spin ends at once";
    EXPECT_EQ(Clock::now() - beforeSpin, 5ms + kSteppedClockStep);

    InstallTimeScale(1);
    EXPECT_FALSE(SteppedClockInstalled());
    EXPECT_EQ(InstalledTimeScale(), 1u);
}

// The stepped clock starts at a whole second, whatever the moment it is installed: its readings in
// whole milliseconds are the same in every run.
TEST(TimeScale, SteppedClockStartsAtAWholeSecond)
{
    using namespace std::chrono_literals;
    for (int run = 0; run < 3; ++run) {
        const auto before = std::chrono::steady_clock::now();
        InstallSteppedClock();
        const Clock::time_point first = Clock::now();
        EXPECT_EQ(first.time_since_epoch() % 1s, kSteppedClockStep) << "run " << run;
        EXPECT_GE(first, before) << "the clock never goes back";
        InstallTimeScale(1);
    }
}
