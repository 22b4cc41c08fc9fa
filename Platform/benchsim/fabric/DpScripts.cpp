// The verification scripts of the DP tunnelling tests, judged from the DP
// records the tunnels leave in the trace (DpTraceRecords.h). The clock-sync
// window counts are those the bench file gives the DPTX, as the script's
// summary says; everything else is what the adapters did.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/DpTraceRecords.h"

namespace fabric {

namespace {

constexpr std::uint64_t kTraceNumberScale = 1000000000;

struct TimedRecord {
    Clock::time_point when;
    DpRecord record;
};

std::vector<TimedRecord> DpRecordsOf(const TraceContent& trace)
{
    std::vector<TimedRecord> records;
    for (const BenchEvent& event : trace.events)
        if (const std::optional<DpRecord> record = DecodeDpRecord(event))
            records.push_back({event.when, *record});
    return records;
}

// The position of the first record of the kind and value after `from` (its end when none).
std::size_t FindDpRecord(const std::vector<TimedRecord>& records, std::size_t from, DpRecordKind kind,
                 std::optional<std::uint32_t> value = std::nullopt, std::optional<bool> fromDpIn = std::nullopt)
{
    for (std::size_t i = from; i < records.size(); ++i) {
        const DpRecord& record = records[i].record;
        if (record.kind == kind && (!value || record.value == *value) && (!fromDpIn || record.fromDpIn == *fromDpIn))
            return i;
    }
    return records.size();
}

// What the DP IN adapter that sent `sent` sent: its HPD output, SW Link Init, main path and trainings.
std::vector<TimedRecord> SentByDpIn(const std::vector<TimedRecord>& records, const DpRecord& sent)
{
    std::vector<TimedRecord> out;
    for (const TimedRecord& timed : records)
        if (timed.record.fromDpIn && timed.record.adapter == sent.adapter)
            out.push_back(timed);
    return out;
}

const ScriptFinding kNoHpdSet{"The trace shows no HPD output set."};
const ScriptFinding kNotTrainedAfterHpd{"The DP link did not train after HPD output set."};
const ScriptFinding kNoDpOutSwli{"The trace shows no SW Link Init set on the DP OUT adapter."};
const ScriptFinding kNotTrainedAfterDpOutSwli{"The DP link did not train after SW Link Init set on the DP OUT adapter."};
const ScriptFinding kNoDpInSwli{"The trace shows no SW Link Init set on the DP IN adapter."};
const ScriptFinding kKeptForwarding{"The DP IN adapter kept forwarding DP main path packets while SW Link Init was set."};
const ScriptFinding kForwardedAgain{"The DP IN adapter forwarded DP main path packets again while SW Link Init was "
                                   "still set."};
const ScriptFinding kNotTrainedAgain{"The link did not train again after SW Link Init cleared."};
const ScriptFinding kOtherLanes{"The link trained again on {} lanes; the DP IN adapter reported {} before SW Link Init."};
const ScriptFinding kNoSinkCount0{"No SET_SINK_COUNT packet with SINK_COUNT 0 is in the trace."};
const ScriptFinding kNoMfdp{"No SET_MFDP packet with MFDP Enable {}b is in the trace."};
const ScriptFinding kMstDespiteDisabled{"The DP IN adapter sent SET_STREAM_MODE with MODE 1b though MST was disabled."};
const ScriptFinding kLttprOnTbt3Path{"The link trained by LTTPR on a Thunderbolt 3 compatible path."};
const ScriptFinding kNoClockSync{"No DP clock synchronisation is in the trace."};
const ScriptFinding kWindowCountsApart{"The window counts differ by more than the pass criteria. (The window counts come "
                                       "from the bench file; the bench does not measure clock synchronisation.)"};

ModelVerdict DpScriptVerdictOf(bool pass, std::string passed, FoundLine failed)
{
    return pass ? ModelVerdict(std::move(passed)) : ModelVerdict::Failed(std::move(failed));
}

// "testAssertion" 1: the link trains after the DP IN adapter sets its HPD output again, by that
// adapter's SET_LINK; 2: after a DP OUT adapter's SW Link Init is set (a DP record names its sender,
// not its tunnel's other end, so the training is any DP IN adapter's after it).
ModelVerdict JudgeTraining(const TraceContent& trace, const ScriptVariables& variables)
{
    std::vector<TimedRecord> records = DpRecordsOf(trace);
    const bool hpd = NumericVariable(variables, "testAssertion").value_or(0) == 1;
    std::size_t cause = hpd ? FindDpRecord(records, 0, DpRecordKind::HpdOutput, 1, true)
                            : FindDpRecord(records, 0, DpRecordKind::SwLinkInit, 1, false);
    if (cause == records.size())
        return ModelVerdict::Failed(hpd ? kNoHpdSet() : kNoDpOutSwli());
    if (hpd) {
        records = SentByDpIn(records, records[cause].record);
        cause = FindDpRecord(records, 0, DpRecordKind::HpdOutput, 1, true);
    }
    return DpScriptVerdictOf(FindDpRecord(records, cause, DpRecordKind::SetLink) < records.size(),
                             std::string("The DP link trained after ") +
                                 (hpd ? "HPD output set." : "SW Link Init set on the DP OUT adapter."),
                             hpd ? kNotTrainedAfterHpd() : kNotTrainedAfterDpOutSwli());
}

// The DP IN adapter stops forwarding the main path once SW Link Init is set and forwards none of it
// until the bit clears, and the link trains again.
// "testNumLanes": the lanes the DP IN adapter's DP_STATUS reported before; the link trains again on them.
ModelVerdict JudgeSwli(const TraceContent& trace, const ScriptVariables& variables)
{
    const std::vector<TimedRecord> all = DpRecordsOf(trace);
    const std::size_t first = FindDpRecord(all, 0, DpRecordKind::SwLinkInit, 1, true);
    if (first == all.size())
        return ModelVerdict::Failed(kNoDpInSwli());
    const std::vector<TimedRecord> records = SentByDpIn(all, all[first].record);
    const std::size_t set = FindDpRecord(records, 0, DpRecordKind::SwLinkInit, 1, true);
    const std::size_t cleared = FindDpRecord(records, set, DpRecordKind::SwLinkInit, 0, true);
    const std::size_t stopped = FindDpRecord(records, set, DpRecordKind::MainPath, 0);
    if (stopped >= cleared)
        return ModelVerdict::Failed(kKeptForwarding());
    // Held back for the whole of SW Link Init, up to its clear.
    if (std::min(FindDpRecord(records, stopped, DpRecordKind::MainPath, 1),
                 FindDpRecord(records, stopped, DpRecordKind::MainTraffic)) < cleared)
        return ModelVerdict::Failed(kForwardedAgain());
    const std::size_t trained = FindDpRecord(records, cleared, DpRecordKind::SetLink);
    if (trained == records.size())
        return ModelVerdict::Failed(kNotTrainedAgain());
    const std::optional<long long> lanes = NumericVariable(variables, "testNumLanes");
    if (lanes && static_cast<long long>(records[trained].record.value) != *lanes)
        return ModelVerdict::Failed(kOtherLanes(records[trained].record.value, *lanes));
    return ModelVerdict("The DP IN adapter stopped forwarding the main path and the link trained again.");
}

ModelVerdict JudgeSinkCount(const TraceContent& trace, const ScriptVariables&)
{
    const std::vector<TimedRecord> records = DpRecordsOf(trace);
    return DpScriptVerdictOf(FindDpRecord(records, 0, DpRecordKind::SetSinkCount, 0) < records.size(),
                             "A SET_SINK_COUNT packet with SINK_COUNT 0 was sent.", kNoSinkCount0());
}

ModelVerdict JudgeMfdp(const TraceContent& trace, const ScriptVariables& variables)
{
    const std::vector<TimedRecord> records = DpRecordsOf(trace);
    const auto required = static_cast<std::uint32_t>(NumericVariable(variables, "requiredEnableBit").value_or(1));
    return DpScriptVerdictOf(FindDpRecord(records, 0, DpRecordKind::SetMfdp, required) < records.size(),
                             "A SET_MFDP packet with MFDP Enable " + std::to_string(required) + "b was sent.",
                             kNoMfdp(required));
}

ModelVerdict JudgeMst(const TraceContent& trace, const ScriptVariables&)
{
    const std::vector<TimedRecord> records = DpRecordsOf(trace);
    return DpScriptVerdictOf(FindDpRecord(records, 0, DpRecordKind::SetStreamMode, 1) == records.size(),
                             "No SET_STREAM_MODE packet asks for MST.", kMstDespiteDisabled());
}

ModelVerdict JudgeTbt3Compatible(const TraceContent& trace, const ScriptVariables&)
{
    const std::vector<TimedRecord> records = DpRecordsOf(trace);
    return DpScriptVerdictOf(FindDpRecord(records, 0, DpRecordKind::LttprTraining) == records.size(),
                             "The link trained without LTTPR.", kLttprOnTbt3Path());
}

ScriptVariables TraceNumber(const std::string& name, std::uint64_t value, ScriptVariables variables)
{
    variables[name] = std::to_string(value / kTraceNumberScale) + " " + std::to_string(value % kTraceNumberScale);
    return variables;
}

// The bits the main path of "testHopID" carried in the trace, and the trace's time in nanoseconds,
// each as [high, low] with the number high x 10^9 + low.
ModelVerdict JudgeBandwidth(const TraceContent& trace, const ScriptVariables& variables)
{
    const auto hop = static_cast<std::uint32_t>(NumericVariable(variables, "testHopID").value_or(-1));
    std::uint64_t bits = 0;
    std::int64_t first = 0;
    std::int64_t last = 0;
    for (const BenchEvent& event : trace.events) {
        const std::int64_t at = DpTraceNs(event.when);
        first = first == 0 ? at : std::min(first, at);
        last = std::max(last, at);
        const std::optional<DpRecord> record = DecodeDpRecord(event);
        if (!record || record->kind != DpRecordKind::MainTraffic)
            continue;
        first = std::min(first, record->fromNs);
        if (record->value2 == hop)
            bits += record->bits;
    }
    const auto time = static_cast<std::uint64_t>(std::max<std::int64_t>(last - first, 0));
    ScriptVariables set = TraceNumber("numBitsSent", bits, TraceNumber("traceTime", time, {}));
    return ModelVerdict("Measured the main path of HopID " + std::to_string(hop) + ".", std::move(set));
}

// The window counts the DPTX measured, as the bench file gives them, and the link trainings of the trace.
ModelVerdict JudgeClockSync(const TraceContent& trace, const ScriptVariables&)
{
    const std::vector<TimedRecord> records = DpRecordsOf(trace);
    std::size_t trainings = 0;
    std::optional<DpRecord> clock;
    for (const TimedRecord& entry : records) {
        trainings += entry.record.kind == DpRecordKind::SetLink ? 1 : 0;
        if (entry.record.kind == DpRecordKind::ClockSync)
            clock = entry.record;
    }
    if (!clock)
        return ModelVerdict::Failed(kNoClockSync(), 1, {}, {{"numTraining", std::to_string(trainings)}});
    const std::uint32_t spread = clock->value - clock->value2;
    const auto criteria = static_cast<std::uint32_t>(clock->fromNs);
    ScriptVariables set{{"maxWindowCount", std::to_string(clock->value)},
                        {"minWindowCount", std::to_string(clock->value2)},
                        {"windowCountDiffPassCriteria", std::to_string(criteria)},
                        {"MIN_CLOCK_SYNC_REQUIRED", std::to_string(clock->toNs)},
                        {"numTraining", std::to_string(trainings)}};
    if (spread > criteria)
        return ModelVerdict::Failed(kWindowCountsApart(), 1, {}, std::move(set));
    return ModelVerdict("The window counts meet the pass criteria. (The window counts come from the bench file; the "
                        "bench does not measure clock synchronisation.)",
                        std::move(set));
}

const ModelledScript kDpTrainingScript{"DPTunnelTraining.vse", &JudgeTraining,
                                       {&kNoHpdSet, &kNotTrainedAfterHpd, &kNoDpOutSwli, &kNotTrainedAfterDpOutSwli}};
const ModelledScript kDpSwliScript{"DPTunnelSWLI.vse", &JudgeSwli,
                                   {&kNoDpInSwli, &kKeptForwarding, &kForwardedAgain, &kNotTrainedAgain, &kOtherLanes}};
const ModelledScript kDpSinkCountScript{"DPTunnelSinkCount.vse", &JudgeSinkCount, {&kNoSinkCount0}};
const ModelledScript kDpMfdpScript{"DPTunnelMFDP.vse", &JudgeMfdp, {&kNoMfdp}};
const ModelledScript kDpMstScript{"DPTunnelMST.vse", &JudgeMst, {&kMstDespiteDisabled}};
const ModelledScript kDpTbt3Script{"DPTunnelTBT3Compatible.vse", &JudgeTbt3Compatible, {&kLttprOnTbt3Path}};
const ModelledScript kDpBandwidthScript{"DPTunnelBWAllocation.vse", &JudgeBandwidth, {}};
const ModelledScript kDpClockSyncScript{"DPTunnelClockSync.vse", &JudgeClockSync, {&kNoClockSync, &kWindowCountsApart}};

} // namespace

} // namespace fabric
