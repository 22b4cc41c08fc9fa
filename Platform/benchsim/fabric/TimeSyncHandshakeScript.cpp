// The verification script that judges the time sync handshakes a capture of the link holds, in
// the bi-directional and uni-directional modes, from the packets' times:
//  - the handshakes start every TSPacketInterval, within PassCriteriaInterval: the upstream-facing
//    port's Delay Requests, or in uni-directional mode the downstream-facing port's Delay Responses;
//  - bi-directional: the downstream-facing port answers each Delay Request within RespTimeout;
//  - uni-directional: the upstream-facing port sends no Delay Request;
//  - each handshake has a Follow-Up of its own from the downstream-facing port, after its Delay
//    Response and before the next handshake (OwnFollowUps: the one that carries that Delay
//    Response's time). How soon after (SendTimeout) the definitions at hand do not say.
// Each counter has one check behind it; the report names the counter with what it counts. The T2
// delta is a handshake's distance from the one before less TSPacketInterval, T3-T2 the answer's
// distance from its Delay Request; they are figures, which the test judges, and their own counters
// stay 0. The records hold no packet headers (the bench's ports send the definitions' format), so the
// header counters stay 0 too. A trace without handshakes takes the verdict the bench file states, or
// none.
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

using namespace std::chrono_literals;

constexpr long long kDefaultSamples = 15000;
// What a script variable may ask for at most: 16 s of HiFi handshakes.
constexpr long long kMostSamples = 1000000;
constexpr long long kBiDirectionalMode = 0;

using Times = RecordedTimeSync::Times;

long long Nanoseconds(Clock::duration length)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(length).count();
}

struct Spread {
    long long min = LLONG_MAX;
    long long max = LLONG_MIN;
    void add(long long value)
    {
        min = std::min(min, value);
        max = std::max(max, value);
    }
    bool empty() const { return min > max; }
};

const ScriptFinding kNoInterval{"The script was given no TSPacketInterval to judge the handshakes by."};
const ScriptFinding kRequestsOffInterval{"numUFPInitFail, Delay Requests off TSPacketInterval: {}. "};
const ScriptFinding kRequestsInUni{"numUFPInitFail, Delay Requests in uni-directional mode: {}. "};
const ScriptFinding kResponsesOffInterval{"numDFPInitFail, Delay Responses off TSPacketInterval: {}. "};
const ScriptFinding kNoTimelyResponse{"numDFPTimingFail, Delay Requests without a Delay Response within RespTimeout: "
                                      "{}. "};
const ScriptFinding kNoOwnFollowUp{"numFollowUpTimingFail, handshakes without a Follow-Up of their own: {}. "};
// The figure the test judges against its own criterion.
const ScriptFinding kT2Spread{"finalT2, the spread of the T2 deltas in ns: {}"};

struct Counter {
    const char* name;
    const char* requirement;
    const ScriptFinding& finding;
    unsigned count = 0;
};

std::optional<ModelVerdict> JudgeTimeSyncHandshake(const TraceContent& trace, const ScriptVariables& variables)
{
    const long long samples =
        std::clamp(NumericVariable(variables, "NumberOfSamples").value_or(kDefaultSamples), 0ll, kMostSamples);
    // Each measured handshake, the one after the last, and the packets of both.
    const RecordedTimeSync sent(trace, static_cast<std::size_t>(samples) + 2);
    const bool biDirectional = NumericVariable(variables, "TimeSyncModeParameter").value_or(kBiDirectionalMode) ==
                               kBiDirectionalMode;
    const Times& handshakes = biDirectional ? sent.times(TimeSyncPacket::DelayRequest, kFromUpstreamPort)
                                            : sent.times(TimeSyncPacket::DelayResponse, kFromDownstreamPort);
    if (handshakes.empty())
        return std::nullopt;
    const std::optional<long long> interval = NumericVariable(variables, "TSPacketInterval");
    if (!interval || *interval <= 0)
        return ModelVerdict::Failed(kNoInterval());
    const long long tolerance =
        std::max(0ll, NumericVariable(variables, "PassCriteriaInterval").value_or(*interval / 100));

    Counter ufpInit{"numUFPInitFail", biDirectional ? "7_3_1_1_2" : "",
                    biDirectional ? kRequestsOffInterval : kRequestsInUni};
    Counter dfpInit{"numDFPInitFail", "7_3_1_2_2", kResponsesOffInterval};
    Counter dfpTiming{"numDFPTimingFail", "7_3_1_1_3", kNoTimelyResponse};
    Counter followUp{"numFollowUpTimingFail", biDirectional ? "7_3_1_1_4" : "7_3_1_2_3", kNoOwnFollowUp};
    Counter& intervalFail = biDirectional ? ufpInit : dfpInit;
    if (!biDirectional)
        ufpInit.count = static_cast<unsigned>(
            std::min<std::uint64_t>(sent.count(TimeSyncPacket::DelayRequest, kFromUpstreamPort), UINT_MAX));

    // Each handshake with one after it: the last may have been cut off by the end of the recording.
    const std::size_t measured = std::min<std::size_t>(handshakes.size() - 1, static_cast<std::size_t>(samples));
    Spread t2;
    Spread t3t2;
    std::vector<RecordedHandshake> recorded;
    for (std::size_t i = 0; i < handshakes.size(); ++i) {
        const Clock::time_point start = handshakes[i];
        const Clock::time_point next = i + 1 < handshakes.size() ? handshakes[i + 1] : Clock::time_point::max();
        // Its answer: the Delay Response, within RespTimeout of the request; uni-directional, the start.
        std::optional<Clock::time_point> response = start;
        if (biDirectional)
            response = sent.firstIn(TimeSyncPacket::DelayResponse, kFromDownstreamPort, start, next);
        recorded.push_back({start, response});
        if (i >= measured)
            continue;
        const long long delta = Nanoseconds(next - start) - *interval;
        t2.add(delta);
        if (delta > tolerance || delta < -tolerance)
            ++intervalFail.count;
        if (biDirectional && !sent.firstIn(TimeSyncPacket::DelayResponse, kFromDownstreamPort, start,
                                           std::min(next, start + kRespTimeout + Clock::duration(1))))
            ++dfpTiming.count;
        if (response && biDirectional)
            t3t2.add(Nanoseconds(*response - start));
    }
    const std::vector<bool> own = OwnFollowUps(sent, recorded);
    followUp.count =
        static_cast<unsigned>(std::count(own.begin(), own.begin() + static_cast<std::ptrdiff_t>(measured), false));

    ModelVerdict verdict;
    verdict.variables = {{"EventCounter", std::to_string(measured)},
                         {"deltaT2min", std::to_string(t2.empty() ? 0 : t2.min)},
                         {"deltaT2max", std::to_string(t2.empty() ? 0 : t2.max)},
                         {"finalT2", std::to_string(t2.empty() ? 0 : t2.max - t2.min)},
                         {"deltaT3T2min", std::to_string(t3t2.empty() ? 0 : t3t2.min)},
                         {"deltaT3T2max", std::to_string(t3t2.empty() ? 0 : t3t2.max)},
                         {"finalT3T2", std::to_string(t3t2.empty() ? 0 : t3t2.max - t3t2.min)},
                         {"foundWarning", "0"},
                         {"WarningMessage", ""}};
    for (const char* unjudged : {"numHeaderFormatPDFFail", "numHeaderFormatHopIDFail", "numHeaderFormatLengthFail",
                                 "numDeltaT2Fail", "numDeltaT3Fail"})
        verdict.variables[unjudged] = "0";
    if (measured > 0)
        verdict.report(kT2Spread(verdict.variables["finalT2"]));
    for (const Counter* counter : {&ufpInit, &dfpInit, &dfpTiming, &followUp}) {
        verdict.variables[counter->name] = std::to_string(counter->count);
        if (counter->count != 0)
            verdict.fail(counter->finding(counter->count), counter->count, counter->requirement);
    }
    verdict.setHeading("Handshake failures: ");
    verdict.setPassSummary("Every handshake of " + std::to_string(measured) + " kept its interval and timing.");
    return verdict;
}

} // namespace

const ModelledScript kTimeSyncHandshakeScript{"validateTimeSyncHandshake.vse", &JudgeTimeSyncHandshake,
                                              {&kNoInterval, &kRequestsOffInterval, &kRequestsInUni,
                                               &kResponsesOffInterval, &kNoTimelyResponse, &kNoOwnFollowUp,
                                               &kT2Spread}};

} // namespace fabric
