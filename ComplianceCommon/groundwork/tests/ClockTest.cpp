#include "groundwork/Clock.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(Clock, InstalledClockServesNowAndSleepAndIsRestored)
{
    ClockSource& before = Clock::Source();
    ManualClock manual;
    {
        ClockOverride use(manual);
        EXPECT_EQ(&Clock::Source(), &manual);
        const Clock::time_point start = Clock::now();
        Clock::sleep_for(1h);
        EXPECT_EQ(Clock::now() - start, 1h) << "the hour passed in clock time only";
        Clock::sleep_until(start + 90min);
        EXPECT_EQ(Clock::now() - start, 90min);
        manual.advance(5s);
        EXPECT_EQ(manual.now() - start, 90min + 5s);
    }
    EXPECT_EQ(&Clock::Source(), &before);
}

TEST(Clock, RealTimeIsTheSteadyClockWhateverIsInstalled)
{
    PollingClock stepped(1ms, true);
    stepped.m_Ticking = true;
    ClockOverride use(stepped);
    const auto before = std::chrono::steady_clock::now();
    const Clock::time_point read = Clock::RealTime().now();
    EXPECT_GE(read, before);
    EXPECT_LE(read, std::chrono::steady_clock::now());
    const Clock::time_point steppedBefore = stepped.now();
    Clock::RealTime().now();
    EXPECT_EQ(stepped.now() - steppedBefore, 1ms) << "reading real time leaves the installed clock alone";
}

TEST(Clock, DeadlineRunsOnTheInstalledClock)
{
    ManualClock manual;
    ClockOverride use(manual);
    const Deadline deadline(10s);
    EXPECT_FALSE(deadline.expired());
    EXPECT_EQ(deadline.remaining(), 10s);
    manual.advance(10s);
    EXPECT_TRUE(deadline.expired());
    EXPECT_EQ(deadline.remaining(), Clock::duration::zero());
}

TEST(Clock, WaitTimesOutInClockTimeOrEndsOnThePredicate)
{
    ManualClock manual;
    ClockOverride use(manual);
    std::mutex mutex;
    std::condition_variable cv;
    std::unique_lock lock(mutex);
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(Clock::wait_for(cv, lock, 30s, [] { return false; }));
    EXPECT_GE(Clock::now() - start, 30s);
    EXPECT_TRUE(Clock::wait_for(cv, lock, 30s, [] { return true; }));
}

TEST(Clock, ScaledClockRunsFasterThanRealTime)
{
    ScaledClock fast(100000);
    ClockOverride use(fast);
    const Clock::time_point start = Clock::now();
    Clock::sleep_for(10s); // about 100 microseconds of real time
    EXPECT_GE(Clock::now() - start, 10s);

    bool ready = false;
    std::mutex mutex;
    std::condition_variable cv;
    std::thread signaller([&] {
        std::lock_guard guard(mutex);
        ready = true;
        cv.notify_all();
    });
    std::unique_lock lock(mutex);
    EXPECT_TRUE(Clock::wait_for(cv, lock, 24h, [&] { return ready; }));
    lock.unlock();
    signaller.join();
}

} // namespace
