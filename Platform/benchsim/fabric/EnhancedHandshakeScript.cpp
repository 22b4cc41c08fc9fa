// The enhanced uni-directional verification script, as far as a capture of the link holds what it
// checks: which end sends each packet of a handshake, and in which order.
//  - The inversed bi-directional handshakes (the first DirSwitchN of the mode, when the recording
//    holds them) start with the downstream-facing port's Delay Request, every timeSyncInterval
//    within 1 % of it (the handshake script's pass criterion); the upstream-facing port answers
//    with a Delay Response, and the downstream-facing port follows that with a Follow-Up before
//    the next handshake. Where the recording holds the mode's start, they number "dirSwitchN".
//  - The adaptive uni-directional handshakes are the downstream-facing port's Delay Response, and
//    its Follow-Up after it before the next handshake.
//  - Each handshake's Follow-Up is its own: the only one before the next handshake, after the packet
//    it follows, and none comes ahead of the first handshake where the recording held the slot of
//    one before it (OwnFollowUp).
// What the Follow-Ups carry (S2U, Td1 and Td2, SleepCycleN, their header) and the CLx timing (the
// replenish timeout and threshold, tCLxConvergeTime) are in no record, and the definitions at hand
// give neither: the bench file states that part. The last handshake of a trace may have been cut
// off by the end of the recording and is not judged. A trace without handshakes takes the whole
// verdict the bench file states.
#include <algorithm>
#include <chrono>
#include <climits>
#include <optional>
#include <string>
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

struct EnhancedCounter {
    const char* name;
    unsigned count = 0;
};

std::optional<ScriptVerdict> JudgeEnhancedHandshakes(const TraceContent& trace, const ScriptVariables& variables)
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

    EnhancedCounter inversedTiming{"numInversedBidirectionalDFPTimingFailures"};
    EnhancedCounter inversedFollowUp{"numInversedBidirectionalDFPFollowUpTimingFailures"};
    EnhancedCounter adaptiveFollowUp{"numAdaptiveUnidirectionalDFPFollowUpTimingFailures"};
    for (std::size_t i = 0; i + 1 < handshakes.size(); ++i) {
        const Handshake& handshake = handshakes[i];
        const Handshake& next = handshakes[i + 1];
        if (!handshake.inversed) {
            if (!OwnFollowUp(sent, handshake.start, handshake.start, next.start))
                ++adaptiveFollowUp.count;
            continue;
        }
        if (next.inversed) {
            const Clock::duration apart = next.start - handshake.start;
            if (apart > interval + tolerance || apart < interval - tolerance)
                ++inversedTiming.count;
        }
        const std::optional<Clock::time_point> response =
            sent.firstIn(TimeSyncPacket::DelayResponse, kFromUpstreamPort, handshake.start, next.start);
        if (!OwnFollowUp(sent, handshake.start, response, next.start))
            ++inversedFollowUp.count;
    }
    // A Follow-Up ahead of the first handshake belongs to the kind of handshake that comes first.
    std::vector<Clock::time_point> starts;
    for (const Handshake& handshake : handshakes)
        starts.push_back(handshake.start);
    (handshakes.front().inversed ? inversedFollowUp : adaptiveFollowUp).count +=
        static_cast<unsigned>(std::min<std::size_t>(FollowUpsOfNoHandshake(sent, trace, starts), UINT_MAX));
    // Where the mode starts in the recording (an inversed handshake with none in the slot before it,
    // which the recording held), its inversed handshakes number "dirSwitchN"; a recording that ends
    // among them holds no more than that.
    if (const std::optional<long long> dirSwitchN = NumericVariable(variables, "dirSwitchN"); dirSwitchN && interval.count() > 0)
        for (std::size_t i = 0; i < handshakes.size(); ++i) {
            const Clock::time_point slotBefore = handshakes[i].start - interval;
            const bool starts = handshakes[i].inversed && (i == 0 ? slotBefore >= trace.origin
                                                                  : handshakes[i - 1].start < slotBefore - tolerance);
            if (!starts)
                continue;
            std::size_t end = i;
            while (end < handshakes.size() && handshakes[end].inversed)
                ++end;
            const auto inversed = static_cast<long long>(end - i);
            if (end == handshakes.size() ? inversed > *dirSwitchN : inversed != *dirSwitchN)
                ++inversedTiming.count;
        }

    ScriptVerdict verdict;
    std::string failed;
    for (const EnhancedCounter* counter : {&inversedTiming, &inversedFollowUp, &adaptiveFollowUp}) {
        verdict.variables[counter->name] = std::to_string(counter->count);
        if (counter->count == 0)
            continue;
        verdict.failures = counter->count > UINT_MAX - verdict.failures ? UINT_MAX : verdict.failures + counter->count;
        failed += std::string(counter->name) + ": " + std::to_string(counter->count) + ". ";
    }
    verdict.pass = verdict.failures == 0;
    const std::string judged = std::to_string(handshakes.size() - 1);
    verdict.summary = verdict.pass ? "Every handshake of " + judged + " came from its ends in its order."
                                   : "Handshake failures: " + failed;
    return verdict;
}

} // namespace

const ModelledScript kEnhancedHandshakeScript{"validateEnhancedUnidirectional.vse", &JudgeEnhancedHandshakes,
                                              ModelledScript::JudgesPart{}};

} // namespace fabric
