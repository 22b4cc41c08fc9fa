// The enhanced uni-directional verification script, as far as a capture of the link holds what it
// checks: which end sends each packet of a handshake, and in which order.
//  - The inversed bi-directional handshakes (the first DirSwitchN of the mode, when the recording
//    holds them) start with the downstream-facing port's Delay Request, every timeSyncInterval
//    within 1 % of it (the handshake script's pass criterion); the upstream-facing port answers
//    with a Delay Response within RespTimeout, as in a bi-directional handshake, and the
//    downstream-facing port follows that with a Follow-Up. Where the
//    recording holds the mode's start (its first inversed handshake, with the slot before it in the
//    recording or an adaptive handshake before it), the run of inversed handshakes numbers
//    "dirSwitchN".
//  - The adaptive uni-directional handshakes are the downstream-facing port's Delay Response, and
//    its Follow-Up after it.
//  - Each handshake's Follow-Up is its own (OwnFollowUps): the one that carries the time of the Delay
//    Response it follows, after that Delay Response and before the next handshake.
// Three checks feed the inversed handshakes' timing counter; the report names each with what it found.
// What else the Follow-Ups carry (S2U, Td1 and Td2, SleepCycleN, their header) and the CLx timing
// (the replenish timeout and threshold, tCLxConvergeTime) are in no record, and the definitions at
// hand give neither: the bench file states that part. The last handshake of a trace may have been
// cut off by the end of the recording and is not judged. A trace without handshakes takes
// the whole verdict the bench file states.
#include <algorithm>
#include <chrono>
#include <climits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/TimeSyncRecords.h"

namespace fabric {
namespace {

// The handshakes judged, at most: as many as the handshake script's samples.
constexpr std::size_t kEnhancedHandshakes = 15000;
// An inversed handshake's distance from the one before may differ from timeSyncInterval by this part of it.
constexpr long long kIntervalTolerancePerCent = 1;

struct Handshake {
    Clock::time_point start;
    bool inversed = false;
};

const ScriptFinding kOffInterval{"numInversedBidirectionalDFPTimingFailures, inversed handshakes off "
                                 "timeSyncInterval: {}. "};
const ScriptFinding kInversedUnanswered{"numInversedBidirectionalDFPTimingFailures, inversed Delay Requests without a "
                                        "Delay Response within RespTimeout: {}. "};
const ScriptFinding kOtherNumber{"numInversedBidirectionalDFPTimingFailures, modes whose inversed handshakes do not "
                                 "number dirSwitchN: {}. "};
const ScriptFinding kInversedFollowUp{"numInversedBidirectionalDFPFollowUpTimingFailures, inversed handshakes without a "
                                      "Follow-Up of their own: {}. "};
const ScriptFinding kAdaptiveFollowUp{"numAdaptiveUnidirectionalDFPFollowUpTimingFailures, adaptive handshakes without "
                                      "a Follow-Up of their own: {}. "};

// A counter and the checks that feed it, each with its finding.
struct EnhancedCounter {
    const char* name;
    std::vector<std::pair<const ScriptFinding*, unsigned>> checks;
    unsigned total() const
    {
        unsigned sum = 0;
        for (const auto& [finding, count] : checks)
            sum = count > UINT_MAX - sum ? UINT_MAX : sum + count;
        return sum;
    }
};

std::optional<ModelVerdict> JudgeEnhancedHandshakes(const TraceContent& trace, const ScriptVariables& variables)
{
    const RecordedTimeSync sent(trace, kEnhancedHandshakes + 1);
    std::vector<Handshake> handshakes;
    for (const Clock::time_point start : sent.times(TimeSyncPacket::DelayRequest, kFromDownstreamPort))
        handshakes.push_back({start, true});
    for (const Clock::time_point start : sent.times(TimeSyncPacket::DelayResponse, kFromDownstreamPort))
        handshakes.push_back({start, false});
    if (handshakes.empty())
        return std::nullopt;
    std::sort(handshakes.begin(), handshakes.end(), [](const Handshake& a, const Handshake& b) { return a.start < b.start; });
    if (handshakes.size() > kEnhancedHandshakes + 1)
        handshakes.resize(kEnhancedHandshakes + 1);
    const std::chrono::microseconds interval{std::max(0ll, NumericVariable(variables, "timeSyncInterval").value_or(0))};
    const Clock::duration tolerance = interval * kIntervalTolerancePerCent / 100;

    unsigned offInterval = 0, unanswered = 0, otherNumber = 0, inversedFollowUps = 0, adaptiveFollowUps = 0;
    std::vector<RecordedHandshake> recorded;
    for (std::size_t i = 0; i < handshakes.size(); ++i) {
        const Handshake& handshake = handshakes[i];
        const Clock::time_point next = i + 1 < handshakes.size() ? handshakes[i + 1].start : Clock::time_point::max();
        // The answer a Follow-Up follows: the upstream-facing port's Delay Response, or the adaptive one itself.
        recorded.push_back({handshake.start,
                            handshake.inversed ? sent.firstIn(TimeSyncPacket::DelayResponse, kFromUpstreamPort,
                                                              handshake.start, next)
                                               : std::optional(handshake.start)});
        if (i + 1 < handshakes.size() && handshake.inversed &&
            !sent.firstIn(TimeSyncPacket::DelayResponse, kFromUpstreamPort, handshake.start,
                          std::min(next, handshake.start + kRespTimeout + Clock::duration(1))))
            ++unanswered;
        if (i + 1 < handshakes.size() && handshake.inversed && handshakes[i + 1].inversed) {
            const Clock::duration apart = next - handshake.start;
            if (apart > interval + tolerance || apart < interval - tolerance)
                ++offInterval;
        }
    }
    const std::vector<bool> own = OwnFollowUps(sent, recorded);
    for (std::size_t i = 0; i + 1 < handshakes.size(); ++i)
        if (!own[i])
            ++(handshakes[i].inversed ? inversedFollowUps : adaptiveFollowUps);
    // Where the mode starts in the recording (its first inversed handshake, with the slot before it in
    // the recording and empty, or an adaptive handshake before it), its inversed handshakes number
    // "dirSwitchN"; a recording that ends among them holds no more than that.
    if (const std::optional<long long> dirSwitchN = NumericVariable(variables, "dirSwitchN"); dirSwitchN && interval.count() > 0)
        for (std::size_t i = 0; i < handshakes.size(); ++i) {
            const bool starts = handshakes[i].inversed && (i == 0 ? handshakes[i].start - interval >= trace.origin
                                                                  : !handshakes[i - 1].inversed);
            if (!starts)
                continue;
            std::size_t end = i;
            while (end < handshakes.size() && handshakes[end].inversed)
                ++end;
            const auto inversed = static_cast<long long>(end - i);
            if (end == handshakes.size() ? inversed > *dirSwitchN : inversed != *dirSwitchN)
                ++otherNumber;
        }

    ModelVerdict verdict;
    const EnhancedCounter counters[] = {
        {"numInversedBidirectionalDFPTimingFailures",
         {{&kOffInterval, offInterval}, {&kInversedUnanswered, unanswered}, {&kOtherNumber, otherNumber}}},
        {"numInversedBidirectionalDFPFollowUpTimingFailures", {{&kInversedFollowUp, inversedFollowUps}}},
        {"numAdaptiveUnidirectionalDFPFollowUpTimingFailures", {{&kAdaptiveFollowUp, adaptiveFollowUps}}}};
    for (const EnhancedCounter& counter : counters) {
        verdict.variables[counter.name] = std::to_string(counter.total());
        for (const auto& [finding, count] : counter.checks)
            if (count != 0)
                verdict.fail((*finding)(count), count);
    }
    verdict.setHeading("Handshake failures: ");
    verdict.setPassSummary("Every handshake of " + std::to_string(handshakes.size() - 1) +
                           " came from its ends in its order.");
    return verdict;
}

} // namespace

const ModelledScript kEnhancedHandshakeScript{"validateEnhancedUnidirectional.vse", &JudgeEnhancedHandshakes,
                                              ModelledScript::JudgesPart{},
                                              {&kOffInterval, &kInversedUnanswered, &kOtherNumber, &kInversedFollowUp,
                                               &kAdaptiveFollowUp}};

} // namespace fabric
