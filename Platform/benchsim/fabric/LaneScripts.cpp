// The analyzer scripts judged from the lane records of a trace (LaneRecords.h):
// - "TD.13.1.003.vse": in the last lane initialisation of the recording (from
//   the last phase 1 of lane 0, as after the analyzer's unplug-plug), the lanes
//   reached CL0 having initialised over the TBT3 sideband at the speed
//   "LINK_GEN" names (the analyzer's code: 1 Gen 2, 2 Gen 3, 4 Gen 4), without
//   RS-FEC when "RS_FEC_ENCODING" is 0, and with the cable's re-timers taking
//   part exactly when "activeCable" is 1. "RS_FEC_ENCODING" 1 is the test's
//   request of the end under test (the upstream-facing one when the test
//   direction is 3, else the downstream-facing one): where the link partner's
//   Link Configuration asks for RS-FEC too, the end under test's asks for it
//   and the lanes use it;
// - "runLane0Lane1BackgroundCheck.vse": each time lanes left CL0 during the
//   recording, the link shows why: an end drove SBTX low then (a Downstream
//   Port Reset, or the disconnect of a port whose partner went away), or a
//   lane trained again at once, which no reset or disconnect explains (one
//   failure for each end's lane, whatever the other lanes did). A lane that
//   stops with neither shows nothing that tells software disabling it apart
//   from a lane that failed or a cable that came out: for a trace holding
//   such an exit and no failure the script takes the verdict the bench file
//   states.
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "benchsim/EventLog.h"
#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/LaneRecords.h"

namespace fabric {

namespace {

const ScriptFinding kTbt3NoLinkGen{"LINK_GEN does not name a link speed (1 Gen 2, 2 Gen 3, 4 Gen 4).\n"};
const ScriptFinding kNoLaneInitialisation{"No lane initialisation started during the recording: nothing to check.\n"};
const ScriptFinding kRsFecUnasked{"The end under test's Link Configuration did not ask for the RS-FEC the test asked "
                                  "for: {}.\n"};
const ScriptFinding kNoCl0InLastTraining{"The link did not reach CL0 in its last lane initialisation.\n"};
const ScriptFinding kNotTbt3Sideband{"Lane initialisation did not use the TBT3 sideband: {}.\n"};
const ScriptFinding kOtherSpeed{"Lane initialisation was not at Gen {}: {}.\n"};
const ScriptFinding kRsFecWhereOff{"Lane initialisation used RS-FEC where it was off: {}.\n"};
const ScriptFinding kRsFecMissing{"Lane initialisation went without RS-FEC where the test and the link partner asked "
                                  "for it: {}.\n"};
const ScriptFinding kRetimersLeftOut{"The active cable's re-timers took no part in lane initialisation: {}.\n"};
const ScriptFinding kRetimersOfPassiveCable{"Cable re-timers took part in lane initialisation of a passive cable: {}.\n"};
const ScriptFinding kRetrainedAtOnce{"{} left CL0 and trained again at once, with no reset or disconnect on the link.\n"};

// One finding of the lane initialisation check, counted once however many records show it.
struct LaneInitFinding {
    std::optional<FoundLine> line;
    void note(bool broken, const ScriptFinding& finding, const std::string& text)
    {
        if (broken && !line)
            line = finding(text);
    }
};

ModelVerdict JudgeTbt3LaneInitialisation(const TraceContent& trace, const ScriptVariables& variables)
{
    const std::optional<long long> linkGen = NumericVariable(variables, "LINK_GEN");
    const std::optional<unsigned> generation = linkGen ? GenerationOfLinkGen(*linkGen) : std::nullopt;
    if (!generation)
        return ModelVerdict::Failed(kTbt3NoLinkGen());
    const bool rsFecOn = NumericVariable(variables, "RS_FEC_ENCODING").value_or(1) != 0;
    const bool activeCable = NumericVariable(variables, "activeCable").value_or(0) != 0;
    const std::size_t underTest = TestDirection(variables) == kTestDirectionUpstreamFacing ? 1 : 0;

    // Where each end last started lane 0 from phase 1; the later training of the two ends starts at the earlier.
    std::size_t lastStart[2] = {trace.events.size(), trace.events.size()};
    for (std::size_t i = 0; i < trace.events.size(); ++i)
        if (const std::optional<LaneRecord> record = LaneRecordOf(trace.events[i]);
            record && record->kind == LaneRecord::Kind::Phase && record->lane == 0 && record->phase == 1)
            lastStart[record->upstreamEnd ? 1 : 0] = i;
    const std::size_t started = std::min(lastStart[0], lastStart[1]);
    if (started == trace.events.size())
        return ModelVerdict::Failed(kNoLaneInitialisation());

    std::vector<std::pair<LaneRecord, const std::string*>> records;
    bool askedRsFec[2] = {false, false};
    // Each end's Link Configuration, for the finding that names it.
    const std::string* configuration[2] = {nullptr, nullptr};
    for (std::size_t i = started; i < trace.events.size(); ++i)
        if (const std::optional<LaneRecord> record = LaneRecordOf(trace.events[i]);
            record && record->kind == LaneRecord::Kind::Phase) {
            records.emplace_back(*record, &trace.events[i].text);
            const std::size_t end = record->upstreamEnd ? 1 : 0;
            askedRsFec[end] |= record->rsFecRequested;
            if (record->phase == kLaneInitLinkConfigurationPhase && !configuration[end])
                configuration[end] = &trace.events[i].text;
        }
    // RS-FEC is due where the test asked the end under test for it and the link partner asks too: at a
    // speed without RS-FEC a known-good partner asks for none.
    const bool rsFecDue = rsFecOn && askedRsFec[1 - underTest];
    LaneInitFinding unasked;
    if (rsFecDue && !askedRsFec[underTest] && configuration[underTest])
        unasked.note(true, kRsFecUnasked, *configuration[underTest]);
    bool reachedCl0 = false;
    LaneInitFinding sideband, speed, rsFecUsed, rsFecMissing, retimers;
    for (const auto& [record, text] : records) {
        reachedCl0 = reachedCl0 || record.phase == kLaneInitPhases;
        sideband.note(!record.tbt3Sideband, kNotTbt3Sideband, *text);
        if (record.generation != *generation && !speed.line)
            speed.line = kOtherSpeed(*generation, *text);
        rsFecUsed.note(!rsFecOn && record.rsFec, kRsFecWhereOff, *text);
        rsFecMissing.note(rsFecDue && !record.rsFec, kRsFecMissing, *text);
        retimers.note((record.cableRetimers != 0) != activeCable, activeCable ? kRetimersLeftOut : kRetimersOfPassiveCable,
                      *text);
    }
    ModelVerdict verdict("The lanes initialised over the TBT3 sideband at Gen " + std::to_string(*generation) +
                         " as asked (" + std::to_string(records.size()) + " lane initialisation records checked).");
    if (!reachedCl0)
        verdict.fail(kNoCl0InLastTraining());
    for (LaneInitFinding* finding : {&sideband, &speed, &rsFecUsed, &unasked, &rsFecMissing, &retimers})
        if (finding->line)
            verdict.fail(std::move(*finding->line));
    return verdict;
}

// Whether `end`'s SBTX was low at `when`: its last level at or before it, or a low right then.
bool SbtxLowAt(const std::vector<const BenchEvent*>& levels, Clock::time_point when)
{
    bool low = false;
    for (const BenchEvent* level : levels) {
        if (level->when > when)
            break;
        low = level->value == 0 || (level->when == when && low);
    }
    return low;
}

std::optional<ModelVerdict> JudgeLanesStayInCl0(const TraceContent& trace, const ScriptVariables&)
{
    // What the link shows: each end's SBTX levels in the order of their times, the lanes' starts of lane
    // initialisation, and the lanes leaving CL0 by the time they did.
    std::vector<const BenchEvent*> sbtx[2];
    std::set<std::tuple<Clock::time_point, unsigned, bool>> starts;
    std::map<Clock::time_point, std::vector<std::pair<LaneRecord, const BenchEvent*>>> exits;
    for (const BenchEvent& event : trace.events) {
        if (event.kind == BenchEventKind::Signal && event.direction != PacketDirection::None) {
            sbtx[event.direction == PacketDirection::Upstream ? 1 : 0].push_back(&event);
            continue;
        }
        const std::optional<LaneRecord> record = LaneRecordOf(event);
        if (!record)
            continue;
        if (record->kind == LaneRecord::Kind::LeftCl0)
            exits[event.when].emplace_back(*record, &event);
        else if (record->phase == 1)
            starts.emplace(event.when, record->lane, record->upstreamEnd);
    }
    for (std::vector<const BenchEvent*>& levels : sbtx)
        std::stable_sort(levels.begin(), levels.end(),
                         [](const BenchEvent* a, const BenchEvent* b) { return a->when < b->when; });

    ModelVerdict verdict;
    bool undecided = false;
    for (const auto& [at, left] : exits) {
        // A structured binding is not captured by every compiler the builds use.
        const auto when = at;
        if (SbtxLowAt(sbtx[0], when) || SbtxLowAt(sbtx[1], when))
            continue;
        for (const auto& [record, event] : left) {
            if (!starts.contains({when, record.lane, record.upstreamEnd})) {
                undecided = true;
                continue;
            }
            verdict.fail(kRetrainedAtOnce(event->text.substr(0, event->text.find(" left CL0"))));
        }
    }
    if (verdict.passed() && undecided)
        return std::nullopt;
    verdict.setPassSummary(exits.empty() ? "No lane left CL0 during the recording."
                                         : "The lanes left CL0 during the recording only in a reset or disconnect of "
                                           "the link (" +
                                               std::to_string(exits.size()) + " times).");
    return verdict;
}

const ModelledScript kTbt3LaneInitialisation{"TD.13.1.003.vse", &JudgeTbt3LaneInitialisation,
                                             {&kTbt3NoLinkGen, &kNoLaneInitialisation, &kRsFecUnasked, &kNoCl0InLastTraining,
                                              &kNotTbt3Sideband, &kOtherSpeed, &kRsFecWhereOff, &kRsFecMissing,
                                              &kRetimersLeftOut, &kRetimersOfPassiveCable}};
const ModelledScript kLanesStayInCl0{"runLane0Lane1BackgroundCheck.vse", &JudgeLanesStayInCl0, {&kRetrainedAtOnce}};

} // namespace

} // namespace fabric
