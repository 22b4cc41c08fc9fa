#include <gtest/gtest.h>

#include <chrono>

#include "benchsim/EventLog.h"
#include "groundwork/Clock.h"

namespace {

using namespace std::chrono_literals;

TEST(EventLog, StampsEachEventWithTheClockAndASequence)
{
    ManualClock clock;
    ClockOverride installed(clock);
    EventLog log;
    const Clock::time_point start = Clock::now();
    log.registerWrite("hi", 0x39858, 1, 1);
    clock.advance(5ms);
    const std::uint8_t bytes[] = {1, 2, 3};
    log.packet("port", PacketDirection::Upstream, 3, bytes, "read response");
    log.plug("port", 3, false);

    const std::vector<BenchEvent> events = log.events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, BenchEventKind::RegisterWrite);
    EXPECT_EQ(events[0].when, start);
    EXPECT_EQ(events[0].address, 0x39858u);
    EXPECT_EQ(events[1].when, start + 5ms);
    EXPECT_EQ(events[1].direction, PacketDirection::Upstream);
    EXPECT_EQ(events[1].bytes, std::vector<std::uint8_t>({1, 2, 3}));
    EXPECT_EQ(events[1].text, "read response");
    EXPECT_EQ(events[2].kind, BenchEventKind::Plug);
    EXPECT_EQ(events[2].value, 0u);
    EXPECT_EQ(events[0].sequence + 1, events[1].sequence);
}

TEST(EventLog, AMarkSelectsWhatCameAfterIt)
{
    EventLog log;
    log.note("a", "before");
    const std::uint64_t mark = log.mark();
    log.note("a", "after");
    log.refused("b", "outside the window");
    const std::vector<BenchEvent> after = log.events(mark);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].text, "after");
    const std::vector<BenchEvent> refused =
        log.select([](const BenchEvent& event) { return event.kind == BenchEventKind::Refused; });
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_STREQ(refused[0].source, "b");
}

TEST(EventLog, DropsTheOldestBeyondItsCapacityAndCountsThem)
{
    EventLog log(2);
    log.note("a", "1");
    log.note("a", "2");
    log.note("a", "3");
    const std::vector<BenchEvent> events = log.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].text, "2");
    EXPECT_EQ(log.dropped(), 1u);
}

} // namespace
