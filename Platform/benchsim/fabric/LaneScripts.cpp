// The analyzer scripts judged from the lane records of a trace (LaneRecords.h):
// - "TD.13.1.003.vse": in the last lane initialisation of the recording (from
//   the last phase 1 of lane 0, as after the analyzer's unplug-plug), the lanes
//   initialised over the TBT3 sideband at the speed "LINK_GEN" names (the
//   analyzer's code: 1 Gen 2, 2 Gen 3, 4 Gen 4), without RS-FEC when
//   "RS_FEC_ENCODING" is 0, and with the cable's re-timers taking part exactly
//   when "activeCable" is 1;
// - "runLane0Lane1BackgroundCheck.vse": no lane left CL0 during the recording
//   other than by software's doing, one failure for each that did.
#include <algorithm>
#include <optional>
#include <string>

#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/LaneRecords.h"

namespace fabric {

namespace {

// One finding of the lane initialisation check, counted once however many records show it.
struct LaneInitFinding {
    bool seen = false;
    std::string line;
    void note(bool broken, const std::string& text)
    {
        if (broken && !seen) {
            seen = true;
            line = text;
        }
    }
};

ScriptVerdict JudgeTbt3LaneInitialisation(const TraceContent& trace, const ScriptVariables& variables)
{
    const std::optional<long long> linkGen = NumericVariable(variables, "LINK_GEN");
    const std::optional<unsigned> generation = linkGen ? GenerationOfLinkGen(*linkGen) : std::nullopt;
    if (!generation)
        return {false, 1, "LINK_GEN does not name a link speed (1 Gen 2, 2 Gen 3, 4 Gen 4).\n"};
    const bool rsFecAllowed = NumericVariable(variables, "RS_FEC_ENCODING").value_or(1) != 0;
    const bool activeCable = NumericVariable(variables, "activeCable").value_or(0) != 0;

    // Where each end last started lane 0 from phase 1; the later training of the two ends starts at the earlier.
    std::size_t lastStart[2] = {trace.events.size(), trace.events.size()};
    for (std::size_t i = 0; i < trace.events.size(); ++i)
        if (const std::optional<LaneRecord> record = LaneRecordOf(trace.events[i]);
            record && record->kind == LaneRecord::Kind::Phase && record->lane == 0 && record->phase == 1)
            lastStart[record->upstreamEnd ? 1 : 0] = i;
    const std::size_t started = std::min(lastStart[0], lastStart[1]);
    if (started == trace.events.size())
        return {false, 1, "No lane initialisation started during the recording: nothing to check.\n"};

    unsigned records = 0;
    bool reachedCl0 = false;
    LaneInitFinding sideband, speed, rsFec, retimers;
    for (std::size_t i = started; i < trace.events.size(); ++i) {
        const std::optional<LaneRecord> record = LaneRecordOf(trace.events[i]);
        if (!record || record->kind != LaneRecord::Kind::Phase)
            continue;
        ++records;
        reachedCl0 = reachedCl0 || record->phase == kLaneInitPhases;
        const std::string& text = trace.events[i].text;
        sideband.note(!record->tbt3Sideband, "Lane initialisation did not use the TBT3 sideband: " + text + ".\n");
        speed.note(record->generation != *generation,
                   "Lane initialisation was not at Gen " + std::to_string(*generation) + ": " + text + ".\n");
        rsFec.note(!rsFecAllowed && record->rsFec, "Lane initialisation used RS-FEC where it was off: " + text + ".\n");
        retimers.note((record->cableRetimers != 0) != activeCable,
                      std::string(activeCable ? "The active cable's re-timers took no part in lane initialisation: "
                                              : "Cable re-timers took part in lane initialisation of a passive cable: ") +
                          text + ".\n");
    }
    ScriptVerdict verdict;
    std::string failures;
    if (!reachedCl0) {
        ++verdict.failures;
        failures += "The link did not reach CL0 in its last lane initialisation.\n";
    }
    for (const LaneInitFinding* finding : {&sideband, &speed, &rsFec, &retimers})
        if (finding->seen) {
            ++verdict.failures;
            failures += finding->line;
        }
    verdict.pass = verdict.failures == 0;
    verdict.summary = verdict.pass ? "The lanes initialised over the TBT3 sideband at Gen " +
                                         std::to_string(*generation) + " as asked (" + std::to_string(records) +
                                         " lane initialisation records checked)."
                                   : failures;
    return verdict;
}

ScriptVerdict JudgeLanesStayInCl0(const TraceContent& trace, const ScriptVariables&)
{
    ScriptVerdict verdict;
    std::string failures;
    for (const BenchEvent& event : trace.events) {
        const std::optional<LaneRecord> record = LaneRecordOf(event);
        if (!record || record->kind != LaneRecord::Kind::LeftCl0 || record->cause == LaneExitCause::Software)
            continue;
        ++verdict.failures;
        failures += "A lane left CL0 without software's doing: " + event.text + ".\n";
    }
    verdict.pass = verdict.failures == 0;
    verdict.summary = verdict.pass ? "No lane left CL0 during the recording but by software's doing." : failures;
    return verdict;
}

const ModelledScript kTbt3LaneInitialisation{"TD.13.1.003.vse", &JudgeTbt3LaneInitialisation};
const ModelledScript kLanesStayInCl0{"runLane0Lane1BackgroundCheck.vse", &JudgeLanesStayInCl0};

} // namespace

} // namespace fabric
