// The three time postings: the initial posting of the time source's local
// time into another router, and the immediate and future postings of a fixed
// time; each checks that Post Time clears and where the local time lands.
#include "fabrictests/timesync/TimeSync.h"

#include "internal/TimeSyncLog.h"

#include "fabrictests/timesync/TimeSyncRouter.h"

#include <cmath>
#include <cstdint>

namespace {

// A router updates its local time when Post Time is at or below its time.
constexpr auto REQ_POST_TIME_TAKEN = static_cast<EUSB4_Assertions>(1113);

// One posted time in nanoseconds, whole and in the pieces derived from it. For 0x49AB483A10000 the
// low 32 bits are 0x83A10000 and the rest is 0x49AB4; split the other way, bits 28 to 47 are
// 0x9AB48 and the bits from 48 up are 4. The pieces must be changed together with the whole.
struct PostingValues
{
    std::uint64_t postLocalTime;
    std::uint64_t expectedPrefix;
    std::uint64_t low;
    std::uint64_t high;
    std::uint64_t mid;
    std::uint64_t top;
};
// 15 days; and 1 h 0 min 3.477495808 s, 65536 ns below the next prefix step.
constexpr PostingValues kPosting15Days{0x49AB483A10000, 0x49AB48, 0x83A10000, 0x49AB4, 0x9AB48, 4};
// The prefix of the posted value itself is 0x346F. The table expects 0x3470, because the clock
// crosses into the next step 65536 ns after the post, before it can be read back.
constexpr PostingValues kPosting1Hour{0x346FFFF0000, 0x3470, 0xFFFF0000, 0x346, 0x3470, 0};

// One prefix step is 2^28 ns, about 268 ms.
constexpr unsigned kPrefixShift = 28;
// Lies at or below practically any running local time, so the post is due at once. It can't be 0,
// because a Post Time of 0 is what marks the post as taken.
constexpr std::uint64_t kImmediatePostTime = 1;
constexpr int kImmediatePolls = 1;
// 10 s, long enough to write the same Post Time to all routers before it falls due.
constexpr std::uint64_t kFutureLeadNs = 10000000000;
constexpr int kFuturePolls = 12;
// A future post taken on one of the first polls came too soon.
constexpr int kFutureEarliestPoll = 7;
// 100 ms, which has to cover the register accesses between reading the source and reading the
// target.
constexpr std::uint64_t kInitialPostingToleranceNs = 100000000;

// Drops the low 28 bits, so times within one step compare equal: 0x49AB483A10000 gives 0x49AB48.
std::uint64_t Prefix(std::uint64_t nanoseconds) { return nanoseconds >> kPrefixShift; }

unsigned long long Hex(std::uint64_t value) { return static_cast<unsigned long long>(value); }

} // namespace

// Fills the members that the posting checks read afterwards, so it has to run before any of them
// is used. Every method other than POSTING_1_HOUR selects the 15-day values.
void TimeSync::applyTimePostingMethod(TimePostingMethod method)
{
    const PostingValues& values = method == POSTING_1_HOUR ? kPosting1Hour : kPosting15Days;
    m_postLocalTime = values.postLocalTime;
    m_expectedLocalTimePrefix = values.expectedPrefix;
    m_postLocalTimeLow = values.low;
    m_postLocalTimeHigh = values.high;
    m_postLocalTimeMid = values.mid;
    m_postLocalTimeTop = values.top;
}

// Posts a fixed time that is due at once, then requires Post Time to read 0 on the first look and
// the local time to lie in the expected prefix step.
TEST_STATUS TimeSync::validateImmediateTimePosting(TimeSyncRouter& router, TimePostingMethod method)
{
    applyTimePostingMethod(method);
    TmuLog().Info("\nRunning IMMEDIATE Time Posting procedure on %s...", router.m_roleName);
    double local = 0;
    router.readLocalTime(local);
    TmuLog().Info("Current Local Time: %.0f = %#llx [ns]", local, Hex(convertLocalTimeToNano(local)));
    router.setTimeDisruption(1);
    TmuLog().Info("Writing Post Local Time: %#llx", Hex(m_postLocalTime));
    // Written before Post Time, because writing Post Time is what makes the router take this
    // value.
    router.writePostLocalTime(m_postLocalTime);
    std::uint64_t readBack = 0;
    router.readPostLocalTime(readBack);
    TmuLog().Info("Post Local Time: %#llx ...", Hex(readBack));
    TmuLog().Info("Writing Post Time: %#llx", Hex(kImmediatePostTime));
    router.writePostTime(kImmediatePostTime);
    TmuLog().Info("Polling until Post Time = 0 (max counter = %d) ...", kImmediatePolls);
    std::uint64_t postTime = 0;
    router.readPostTime(postTime);
    // Read straight after Post Time, with no wait or log line between them, as the prefix check
    // leaves little time: the 15-day value reaches the next step about 208 ms after it is posted.
    router.readLocalTime(local);
    // The second read only supplies the value for the log. A post that clears during the extra
    // second still fails.
    if (postTime != 0) {
        TmuFlushAndWait(kTmuOneSecond);
        router.readPostTime(postTime);
        router.readLocalTime(local);
        TmuLog().Info("%d: Post Time = %#llx", kImmediatePolls, Hex(postTime));
        TmuLog().Error("Post Time read counter expired, Post Time = %#llx", Hex(postTime));
        TmuRequirementFailed(REQ_POST_TIME_TAKEN);
        return TEST_STATUS_FAIL;
    }
    TmuLog().Info("%d: Post Time = %#llx", kImmediatePolls, Hex(0));
    const std::uint64_t nanoseconds = convertLocalTimeToNano(local);
    TmuLog().Info("Current Local Time: %.0f = %#llx [ns]", local, Hex(nanoseconds));
    // Exactly one step is accepted here, unlike the future posting, since the read follows the
    // post directly.
    if (Prefix(nanoseconds) != m_expectedLocalTimePrefix) {
        TmuLog().Error("Expected Local Time prefix doesn't match. \nExpected: %#llx   Actual: %#llx",
                       Hex(m_expectedLocalTimePrefix), Hex(Prefix(nanoseconds)));
        TmuRequirementFailed(REQ_POST_TIME_TAKEN);
        return TEST_STATUS_FAIL;
    }
    router.setTimeDisruption(0);
    TmuFlushAndWait(kTmuOneSecond);
    TmuLog().Info(FORMAT_PASS, "\nImmediate Time Posting check passed.\n");
    return 0;
}

// Gives all routers the same local time to take at the same moment, 10 s ahead on the host's
// clock, and then polls only the router under test. The previous TMU mode is restored on both
// return paths.
TEST_STATUS TimeSync::validateFutureTimePosting(TimeSyncRouter& router, TimePostingMethod method)
{
    applyTimePostingMethod(method);
    // Saved before the mode change below, which needs it again at the end.
    const TMUMode previous = m_tmuMode;
    // The first router in the list is taken as the host; at() throws if the list is empty.
    TimeSyncRouter& host = *m_routers.at(0);
    changeTMUMode(UNI_LOWRES, true);
    TmuLog().Info("\nRunning FUTURE Time Posting procedure on %s ...", router.m_roleName);
    for (const auto& each : m_routers)
        each->setTimeDisruption(1);
    double hostLocal = 0;
    host.readLocalTime(hostLocal);
    const std::uint64_t hostNow = convertLocalTimeToNano(hostLocal);
    TmuLog().Info("Current Local Time on HOST: %.0f = %#llx [ns]", hostLocal, Hex(hostNow));
    // One moment computed once from the host's time and used for every router. A fresh time for
    // each of them would make them take the post at different moments.
    const std::uint64_t postTime = hostNow + kFutureLeadNs;
    TmuLog().Info("Writing Post Local Time on HOST: %#llx", Hex(m_postLocalTime));
    host.writePostLocalTime(m_postLocalTime);
    TmuLog().Info("Writing Post Time on HOST: %#llx", Hex(postTime));
    host.writePostTime(postTime);
    // Starts at 1 because the host, at index 0, has been written already.
    for (std::size_t i = 1; i < m_routers.size(); ++i) {
        TimeSyncRouter& other = *m_routers[i];
        TmuLog().Info("Writing Post Local Time on %s: %#llx", other.m_roleName, Hex(m_postLocalTime));
        other.writePostLocalTime(m_postLocalTime);
        TmuLog().Info("Writing Post Time on %s: %#llx", other.m_roleName, Hex(postTime));
        other.writePostTime(postTime);
    }
    TmuLog().Info("\nPolling on UUT (%s) until Post Time = 0 (max counter = %d) ...", router.m_roleName, kFuturePolls);
    bool failed = false;
    double local = 0;
    std::uint64_t polled = 0;
    // Both registers are read on each poll, so after the loop the local time belongs to the same
    // poll that saw Post Time clear. With a 10 s lead that is expected around poll 10; polls 7 to
    // 12 are accepted.
    for (int poll = 1; poll <= kFuturePolls; ++poll) {
        TmuFlushAndWait(kTmuOneSecond);
        router.readPostTime(polled);
        router.readLocalTime(local);
        TmuLog().Info("%d: Post Time = %#llx, Local Time = %#llx", poll, Hex(polled),
                      Hex(convertLocalTimeToNano(local)));
        if (polled == 0) {
            // An early clear is noted but doesn't return, so the local time is still checked and
            // the mode restored.
            if (poll < kFutureEarliestPoll) {
                TmuLog().Error("Post Time read counter on %s expired too soon, counter = %d, Local Time prefix = %#llx",
                               router.m_roleName, poll + 1, Hex(Prefix(convertLocalTimeToNano(local))));
                TmuRequirementFailed(REQ_POST_TIME_TAKEN);
                failed = true;
            }
            break;
        }
    }
    // Only true when all polls are used up, since the loop is otherwise left with a value of 0.
    if (polled != 0) {
        TmuLog().Error("Post Time read counter on %s expired, Post Time = %#llx", router.m_roleName, Hex(polled));
        TmuRequirementFailed(REQ_POST_TIME_TAKEN);
        failed = true;
    }
    const std::uint64_t nanoseconds = convertLocalTimeToNano(local);
    TmuLog().Info("Current Local Time on %s: %.0f = %#llx [ns]", router.m_roleName, local, Hex(nanoseconds));
    const std::uint64_t prefix = Prefix(nanoseconds);
    // Accepts the expected step and the next, because the clock runs on between the post and the
    // poll that sees it. For 15 days, 0x49AB48 and 0x49AB49 pass.
    if (prefix < m_expectedLocalTimePrefix || prefix > m_expectedLocalTimePrefix + 1) {
        TmuLog().Write(TEST_STATUS_PASS, FORMAT_FAIL,
                       "Expected Local Time prefix on %s doesn't match. \nExpected: between %#llx and %#llx   Actual: "
                       "%#llx",
                       router.m_roleName, Hex(m_expectedLocalTimePrefix), Hex(m_expectedLocalTimePrefix + 1),
                       Hex(prefix));
        TmuRequirementFailed(REQ_POST_TIME_TAKEN);
        changeTMUMode(previous, true);
        return TEST_STATUS_FAIL;
    }
    changeTMUMode(previous, true);
    // Looked at only after the prefix check and the mode change, so a timing failure can't skip
    // either.
    if (failed)
        return TEST_STATUS_FAIL;
    TmuLog().Info(FORMAT_PASS, "\nFuture Time Posting check passed.\n");
    TmuFlushAndWait(kTmuOneSecond);
    return 0;
}

// Copies the source's current local time into the target with a post due at once, then requires
// the target to be within 100 ms of the time read at the start. The start value is kept in raw
// form for that comparison, while the posted one is in whole nanoseconds.
TEST_STATUS TimeSync::performInitialTimePosting(TimeSyncRouter& source, TimeSyncRouter& target)
{
    TmuLog().Info("\n----- Start of TMU Initial Time Posting ------\n\n");
    CUIUpdate::DoUpdate(true);
    TmuLog().Info("\nPerforming initial HR Time Posting on %s...", target.m_roleName);
    double start = 0;
    source.readLocalTime(start);
    const std::uint64_t sourceNow = convertLocalTimeToNano(start);
    target.setTimeDisruption(1);
    TmuLog().Info("Writing Post Local Time on %s: %#llx", target.m_roleName, Hex(sourceNow));
    target.writePostLocalTime(sourceNow);
    std::uint64_t readBack = 0;
    target.readPostLocalTime(readBack);
    TmuLog().Info("Post Local Time on %s: %#llx ...", target.m_roleName, Hex(readBack));
    TmuLog().Info("Writing Post Time on %s: %#llx ", target.m_roleName, Hex(kImmediatePostTime));
    target.writePostTime(kImmediatePostTime);
    TmuLog().Info("Polling on %s until Post Time = 0 (max counter = %d) ...", target.m_roleName, kImmediatePolls);
    std::uint64_t postTime = 0;
    double local = 0;
    target.readPostTime(postTime);
    target.readLocalTime(local);
    // The first read decides. The later one only refreshes the values for the log and can't turn
    // an expired post into a pass.
    const bool expired = postTime != 0;
    if (expired) {
        TmuFlushAndWait(kTmuOneSecond);
        target.readPostTime(postTime);
        target.readLocalTime(local);
        TmuLog().Info("%d: Post Time = %#llx", kImmediatePolls, Hex(postTime));
    } else {
        TmuLog().Info("%d: Post Time = %#llx", kImmediatePolls, Hex(0));
    }
    TmuLog().Info("Current Local Time: %.0f = %#llx [ns]", local, Hex(convertLocalTimeToNano(local)));
    // Done before the verdict, so the time disruption is cleared whether the post was taken or
    // not.
    target.setTimeDisruption(0);
    TmuFlushAndWait(kTmuOneSecond);
    if (expired) {
        TmuLog().Error("Post Time read counter expired, Post Time = %#llx", Hex(postTime));
        TmuRequirementFailed(REQ_POST_TIME_TAKEN);
        return TEST_STATUS_FAIL;
    }
    // Subtracts the raw values first and converts afterwards, with fabs because the conversion
    // turns negative input into 0. A raw difference of 6553600000000 is exactly 100000000 ns and
    // still passes.
    const std::uint64_t apart = convertLocalTimeToNano(std::fabs(local - start));
    if (apart > kInitialPostingToleranceNs) {
        TmuLog().Error("Expected Local Time doesn't match. \nExpected: %#llx  <  Actual: %#llx",
                       Hex(kInitialPostingToleranceNs), Hex(apart));
        TmuRequirementFailed(REQ_POST_TIME_TAKEN);
        return TEST_STATUS_FAIL;
    }
    TmuLog().Info(FORMAT_PASS, "\nInitial Time Posting succeeded.\n");
    TmuLog().Info("\n----- End of TMU Initial Time Posting ------\n\n");
    CUIUpdate::DoUpdate(true);
    return 0;
}
