// The three time postings on the stepped clock, each passing on a conforming
// router and failing on the posting fault it looks for (7.6.3.1); the 1-hour
// immediate posting on both sides of 65,536 ns, the 15-day one past about
// 207 ms, and the initial posting past 100 ms.
#include "TimeSyncBench.h"

#include "fabrictests/timesync/TimeSyncRouter.h"

#include <chrono>
#include <memory>

namespace {

using namespace std::chrono_literals;

// Fixture for the posting checks. Opened builds a bench and opens a cycle on it, Device looks a
// router up in the running engine, and the test hands that router to one posting method of the
// engine. The verdict is then judged three ways: the returned status, the captured lines, and the
// time disruption bit peeked from the device's TMU capability. Opened has to run before Device,
// which goes through the engine pointer.
class TimeSyncPosting : public TimeSyncBenchTest
{
protected:
    // A cycle opened on a set-up (43: the device is DEVICE_GOLDEN; 57: it is DEVICE_UUT).
    TimeSync& Opened(BenchBuilder builder, SETUP_TYPE type, const char* fault = nullptr)
    {
        // The builder was taken by value, so the fault goes into this cycle's bench alone. Null
        // leaves the router conforming.
        if (fault != nullptr)
            builder.fault(fault);
        TimeSync& engine = Open(std::move(builder), type);
        EXPECT_EQ(engine.initTest(0, 0, nullptr), 0u);
        // Drops what opening and initTest logged, so that a later match comes from the posting
        // check itself.
        ClearLines();
        return engine;
    }
    TimeSyncRouter& Device(SETUP_ROUTER_ROLE role = ROLE_DEVICE_COMPLIANT) { return *m_engine->getTSRouter(role); }
};

struct ImmediateRow
{
    const char* name;
    const char* fault;
    TimeSync::TimePostingMethod method;
    TEST_STATUS result;
    const char* line;
};

// The prefix in the expected texts is the local time in ns without its low 28 bits, so it steps
// about every 268 ms.
const ImmediateRow kImmediate[] = {
    {"15 days", nullptr, TimeSync::POSTING_15_DAYS, 0, "\nImmediate Time Posting check passed.\n"},
    {"1 hour, more than 65,536 ns after the posting", nullptr, TimeSync::POSTING_1_HOUR, 0,
     "\nImmediate Time Posting check passed.\n"},
    {"Post Time never cleared", "router.tmu.post_time_not_cleared", TimeSync::POSTING_15_DAYS, TEST_STATUS_FAIL,
     "Post Time read counter expired, Post Time = 0x1"},
    {"Post Local Time ignored", "router.tmu.post_local_time_ignored", TimeSync::POSTING_15_DAYS, TEST_STATUS_FAIL,
     "Expected Local Time prefix doesn't match. \nExpected: 0x49ab48   Actual: "},
    {"a future Post Time taken early: no matter for Post Time 1", "router.tmu.post_taken_early",
     TimeSync::POSTING_15_DAYS, 0, "\nImmediate Time Posting check passed.\n"},
};

TEST_F(TimeSyncPosting, ImmediatePosting)
{
    for (const ImmediateRow& row : kImmediate) {
        SCOPED_TRACE(row.name);
        TimeSync& engine = Opened(SingleEndpointBench(), SD_HOST_DFP_TMU_01, row.fault);
        EXPECT_EQ(engine.validateImmediateTimePosting(Device(), row.method), row.result);
        EXPECT_TRUE(Logged(row.line));
        EXPECT_EQ(Logged("7.6.3.1"), row.result != 0);
        // Bit 27 of the capability's first dword is the bit that TimeSyncRouter::setTimeDisruption
        // writes.
        const bool disrupted = (Peek("0 0 0 0 0 0 1", true, 0, kRouterTmu) & (1u << 27)) != 0;
        EXPECT_EQ(disrupted, row.result != 0) << "a failed check leaves time disruption set";
    }
    // Each Opened clears the lines, so this looks at the last row's poll alone.
    EXPECT_TRUE(Logged("Polling until Post Time = 0 (max counter = 1) ..."));
}

// The 1-hour value lies 65,536 ns below the next prefix step; the 15-day value about 207 ms above one.
TEST_F(TimeSyncPosting, ImmediatePostingWindows)
{
    TimeSync& engine = Opened(SingleEndpointBench(), SD_HOST_DFP_TMU_01);
    m_clock.m_Ticking = false; // the local time is read the moment it was posted
    // Posted is 0x346FFFF0000, whose prefix is 0x346f. Adding 65,536 ns gives 0x34700000000 and
    // the expected prefix 0x3470, so a read without delay has to fail.
    EXPECT_EQ(engine.validateImmediateTimePosting(Device(), TimeSync::POSTING_1_HOUR), TEST_STATUS_FAIL);
    EXPECT_TRUE(Logged("Expected Local Time prefix doesn't match. \nExpected: 0x3470   Actual: 0x346f"));
    EXPECT_EQ(engine.m_postLocalTime, 0x346FFFF0000u);
    EXPECT_EQ(engine.m_postLocalTimeTop, 0u);

    m_clock.m_Ticking = true;
    m_clock.setStep(2ms); // over 207 ms between the posting and the read
    ClearLines();
    EXPECT_EQ(engine.validateImmediateTimePosting(Device(), TimeSync::POSTING_15_DAYS), TEST_STATUS_FAIL);
    // The text stops before the last digit of the actual prefix, which depends on how far the
    // clock has run by the read.
    EXPECT_TRUE(Logged("Expected Local Time prefix doesn't match. \nExpected: 0x49ab48   Actual: 0x49ab4"));
    // The middle field holds the low 20 bits of the prefix: 0x49ab48 gives 0x9ab48.
    EXPECT_EQ(engine.m_postLocalTimeMid, 0x9AB48u);
}

struct FutureRow
{
    const char* name;
    const char* fault;
    TEST_STATUS result;
    std::vector<const char*> lines;
};

// The prefix may be either of two neighbours, 0x49ab48 or 0x49ab49. The last row expects two lines
// because an expired poll does not end the check: the prefix is still compared.
const FutureRow kFuture[] = {
    {"conforming", nullptr, 0, {"\nFuture Time Posting check passed.\n"}},
    {"taken at once", "router.tmu.post_taken_early", TEST_STATUS_FAIL,
     {"Post Time read counter on DEVICE_UUT expired too soon, counter = 2, Local Time prefix = 0x49ab4"}},
    {"Post Local Time ignored", "router.tmu.post_local_time_ignored", TEST_STATUS_FAIL,
     {"Expected Local Time prefix on DEVICE_UUT doesn't match. \nExpected: between 0x49ab48 and 0x49ab49"}},
    {"never taken", "router.tmu.post_time_not_cleared", TEST_STATUS_FAIL,
     {"Post Time read counter on DEVICE_UUT expired, Post Time = ",
      "Expected Local Time prefix on DEVICE_UUT doesn't match."}},
};

TEST_F(TimeSyncPosting, FuturePosting)
{
    for (const FutureRow& row : kFuture) {
        SCOPED_TRACE(row.name);
        TimeSync& engine = Opened(DeviceSecondHopBench(), SD_DEVICE_UFP_TMU_15, row.fault);
        EXPECT_EQ(engine.validateFutureTimePosting(Device(ROLE_DEVICE_UUT), TimeSync::POSTING_15_DAYS), row.result);
        for (const char* line : row.lines)
            EXPECT_TRUE(Logged(line)) << line;
        EXPECT_EQ(Logged("7.6.3.1"), row.result != 0);
        // The check switches to Uni-Directional LowRes on its way, as the line expected below
        // shows, and has to return to BI_HIFI on failing rows as well.
        EXPECT_EQ(engine.m_tmuMode, TimeSync::BI_HIFI) << "the engine's mode restored";
        // Unlike the immediate posting, a failed future posting leaves the bit cleared too.
        EXPECT_EQ(Peek("0 0 0 0 0 0 1", true, 0, kRouterTmu) & (1u << 27), 0u) << "time disruption cleared";
        EXPECT_TRUE(Logged(" Changing TMU Mode to: Uni-Directional LowRes"));
        EXPECT_TRUE(Logged("\nPolling on UUT (DEVICE_UUT) until Post Time = 0 (max counter = 12) ..."));
    }
}

TEST_F(TimeSyncPosting, InitialPosting)
{
    TimeSync& engine = Opened(SingleEndpointBench(), SD_HOST_DFP_TMU_01);
    TimeSyncRouter& host = *engine.getTSRouter(ROLE_HOST_UUT);
    EXPECT_EQ(engine.performInitialTimePosting(host, Device()), 0u);
    EXPECT_TRUE(Logged("Writing Post Time on DEVICE_GOLDEN: 0x1 "));
    EXPECT_TRUE(Logged("\n----- End of TMU Initial Time Posting ------\n\n"));

    m_clock.setStep(2ms); // over 100 ms between the source's read and the target's
    ClearLines();
    EXPECT_EQ(engine.performInitialTimePosting(host, Device()), TEST_STATUS_FAIL);
    // 0x5f5e100 is 100,000,000 ns, the 100 ms limit. The measured difference varies, so the text
    // ends before it.
    EXPECT_TRUE(Logged("Expected Local Time doesn't match. \nExpected: 0x5f5e100  <  Actual: "));
    EXPECT_EQ(Peek("0 0 0 0 0 0 1", true, 0, kRouterTmu) & (1u << 27), 0u) << "cleared before the verdict";
}

TEST_F(TimeSyncPosting, InitialPostingOnARouterThatNeverTakesIt)
{
    TimeSync& engine = Opened(SingleEndpointBench(), SD_HOST_DFP_TMU_01, "router.tmu.post_time_not_cleared");
    EXPECT_EQ(engine.performInitialTimePosting(*engine.getTSRouter(ROLE_HOST_UUT), Device()), TEST_STATUS_FAIL);
    EXPECT_TRUE(Logged("1: Post Time = 0x1"));
    EXPECT_TRUE(Logged("Post Time read counter expired, Post Time = 0x1"));
    EXPECT_TRUE(Logged("7.6.3.1"));
}

} // namespace
