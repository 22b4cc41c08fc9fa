// The verification scripts of the tests whose exerciser disturbs a training (TrainingDisturbance.h),
// judged from the lane records of the port under test's end (its downstream-facing end, or its
// upstream-facing one when the test direction says so), each lane on its own ("laneParam" names
// one):
// - after a late step, TS1/TS2 with reserved bits or either order of the Broadcast RT
//   Transactions, each lane reaches CL0 (phase 5) without going back in its phases;
// - after a failed step, each lane starts lane initialisation again (back to phase 1) before it
//   is in CL0, having left CL0 first if it got there, and reaches CL0 in the new one.
// The disturbed training is the first whose records show a disturbance: a step the exerciser's end
// sent later than the port sent its own, steps it never sent, ordered sets with what they should
// not carry, or the order of the Broadcast RT Transactions; it lasts until the exerciser's end is in
// CL0 to stay. Each script judges the one disturbance of its part. A trace without a training the
// exerciser's end disturbed from the link's upstream side (its programs on UFP set-ups hold none) is
// left to the verdict the bench file states.
#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/LaneRecords.h"
#include "benchsim/fabric/TrainingDisturbance.h"

namespace fabric {
namespace {

// One lane's records of the port's end in the disturbed training: its phases, 0 for a lane
// leaving CL0.
using LaneSteps = std::vector<std::uint8_t>;

struct TimedLaneRecord {
    Clock::time_point when;
    LaneRecord record;
};

// Each end's records of one lane, in the order of their times; [1]: the upstream-facing end.
struct LaneTrainings {
    std::vector<TimedLaneRecord> ends[2];
};

std::map<unsigned, LaneTrainings> LaneRecordsOf(const TraceContent& trace)
{
    std::map<unsigned, LaneTrainings> lanes;
    for (const BenchEvent& event : trace.events)
        if (const std::optional<LaneRecord> record = LaneRecordOf(event))
            lanes[record->lane].ends[record->upstreamEnd ? 1 : 0].push_back({event.when, *record});
    for (auto& [lane, ends] : lanes)
        for (std::vector<TimedLaneRecord>& records : ends.ends)
            std::stable_sort(records.begin(), records.end(),
                             [](const TimedLaneRecord& a, const TimedLaneRecord& b) { return a.when < b.when; });
    return lanes;
}

bool StartsTraining(const TimedLaneRecord* before, const LaneRecord& record)
{
    if (record.kind != LaneRecord::Kind::Phase)
        return false;
    if (record.phase == 1)
        return true;
    // Lane bonding's training follows a lane in CL0.
    return record.lbt && record.step == LaneStep::Ts1 &&
           (before == nullptr || before->record.kind != LaneRecord::Kind::Phase || !before->record.lbt);
}

EndTrainingSeen SeenIn(const std::vector<TimedLaneRecord>& records, Clock::time_point from,
                       std::optional<Clock::time_point> to)
{
    EndTrainingSeen seen;
    for (const TimedLaneRecord& timed : records) {
        if (timed.when < from || (to && timed.when >= *to))
            continue;
        const LaneRecord& record = timed.record;
        if (record.kind == LaneRecord::Kind::LeftCl0) {
            seen.lostAtCl0 = seen.lostAtCl0 || (seen.cl0 && *seen.cl0 == timed.when);
            continue;
        }
        seen.reached = std::max(seen.reached, record.phase);
        seen.bonding = seen.bonding || record.lbt;
        seen.reservedBits = seen.reservedBits || record.reservedBits;
        seen.badTs = seen.badTs || record.badTs;
        if (record.step != LaneStep::None && !seen.steps[static_cast<unsigned>(record.step) - 1])
            seen.steps[static_cast<unsigned>(record.step) - 1] = timed.when;
        if (record.phase == kLaneInitPhases && !seen.cl0)
            seen.cl0 = timed.when;
    }
    return seen;
}

// One end's trainings: where each starts, up to where the next does; whether it bonds the lanes;
// when its last record fell.
struct Segment {
    Clock::time_point from;
    std::optional<Clock::time_point> to;
    bool bonding = false;
    Clock::time_point last{};
};

std::vector<Segment> SegmentsOf(const std::vector<TimedLaneRecord>& records)
{
    std::vector<Segment> segments;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (StartsTraining(i > 0 ? &records[i - 1] : nullptr, records[i].record)) {
            if (!segments.empty())
                segments.back().to = records[i].when;
            segments.push_back({records[i].when, std::nullopt, records[i].record.phase != 1, records[i].when});
        } else if (!segments.empty()) {
            segments.back().last = records[i].when;
        }
    }
    return segments;
}

bool Holds(const Segment& segment, Clock::time_point at)
{
    return at >= segment.from && (!segment.to || at < *segment.to);
}

// The port's training an exerciser's training belongs to: of the same kind, starting nearest to
// it, no further from it than the exerciser's training lasts.
const Segment* PortTrainingOf(const Segment& exerciser, const std::vector<Segment>& port)
{
    const Segment* nearest = nullptr;
    const auto distance = [&](const Segment& segment) {
        return segment.from > exerciser.from ? segment.from - exerciser.from : exerciser.from - segment.from;
    };
    for (const Segment& segment : port)
        if (segment.bonding == exerciser.bonding && distance(segment) <= exerciser.last - exerciser.from &&
            (!nearest || distance(segment) < distance(*nearest)))
            nearest = &segment;
    return nearest;
}

// When the exerciser's end is in CL0 to stay after `from`: its next phase 5 its lanes do not leave at once.
std::optional<Clock::time_point> SettledAt(const std::vector<TimedLaneRecord>& records, Clock::time_point from)
{
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].when < from || records[i].record.kind != LaneRecord::Kind::Phase ||
            records[i].record.phase != kLaneInitPhases)
            continue;
        const bool left = i + 1 < records.size() && records[i + 1].record.kind == LaneRecord::Kind::LeftCl0 &&
                          records[i + 1].when == records[i].when;
        if (!left)
            return records[i].when;
    }
    return std::nullopt;
}

// Whose Broadcast RT Transaction came first in the training: the exerciser's (true) or the port's.
std::optional<bool> ExerciserFirst(const TraceContent& trace, bool portUpstream, const Segment& training)
{
    const BenchEvent* first = nullptr;
    for (const BenchEvent& event : trace.events)
        if (event.type == LinkRecordType::BroadcastRt && Holds(training, event.when) && (!first || event.when < first->when))
            first = &event;
    if (!first)
        return std::nullopt;
    return (first->direction == PacketDirection::Upstream) != portUpstream;
}

const ScriptFinding kGaveUp{"Lane {} of the port under test gave up the training and started lane initialisation "
                            "again (the exerciser: {}).\n"};
const ScriptFinding kNoCl0InDisturbedTraining{"Lane {} of the port under test did not reach CL0 (the exerciser: {}).\n"};
const ScriptFinding kWentOn{"Lane {} of the port under test went on to CL0 and did not start lane initialisation again "
                            "after the failed step (the exerciser: {}).\n"};
const ScriptFinding kInCl0WhenStartedAgain{"Lane {} of the port under test was in CL0 when it started lane "
                                           "initialisation again (the exerciser: {}).\n"};
const ScriptFinding kNoCl0Again{"Lane {} of the port under test did not reach CL0 in the new lane initialisation (the "
                                "exerciser: {}).\n"};
const ScriptFinding kOtherDisturbance{"The exerciser's training disturbance is {}, not the {} this script judges.\n"};

// Where a lane's steps in the disturbed training start lane initialisation again (the first phase
// below the one before it, or a phase after it left CL0), whether it was in CL0 before that, and
// whether it reaches CL0 after.
struct LaneAnswer {
    bool startedAgain = false;
    bool inCl0Before = false;
    bool cl0Again = false;
};

LaneAnswer AnswerOf(const LaneSteps& steps)
{
    std::size_t again = steps.size();
    for (std::size_t i = 1; i < steps.size() && again == steps.size(); ++i)
        if (steps[i] != 0 && steps[i - 1] != 0 && steps[i] < steps[i - 1])
            again = i;
        else if (steps[i] != 0 && steps[i - 1] == 0)
            again = i;
    LaneAnswer answer;
    answer.startedAgain = again != steps.size();
    for (std::size_t i = 0; i < again; ++i)
        answer.inCl0Before = steps[i] == kLaneInitPhases || (answer.inCl0Before && steps[i] != 0);
    for (std::size_t i = again; i < steps.size(); ++i)
        answer.cl0Again = answer.cl0Again || steps[i] == kLaneInitPhases;
    return answer;
}

// What is wrong with a lane's answer to a disturbance it is to ride out, if anything.
std::optional<FoundLine> RideOutProblem(unsigned lane, const LaneSteps& steps, std::string_view what)
{
    const LaneAnswer answer = AnswerOf(steps);
    if (answer.startedAgain)
        return kGaveUp(lane, what);
    if (!answer.inCl0Before)
        return kNoCl0InDisturbedTraining(lane, what);
    return std::nullopt;
}

// What is wrong with a lane's answer to a failed step, after which it is to start again, if anything.
std::optional<FoundLine> StartAgainProblem(unsigned lane, const LaneSteps& steps, std::string_view what)
{
    const LaneAnswer answer = AnswerOf(steps);
    if (!answer.startedAgain)
        return kWentOn(lane, what);
    if (answer.inCl0Before)
        return kInCl0WhenStartedAgain(lane, what);
    if (!answer.cl0Again)
        return kNoCl0Again(lane, what);
    return std::nullopt;
}

// How a script judges each lane's answer to its disturbance: one the lanes ride out, or a failed
// step they start again after. Each script names its own, so that its check reaches only the
// findings of its kind.
struct LaneRule {
    bool startsAgain;
    std::optional<FoundLine> (*problem)(unsigned lane, const LaneSteps& steps, std::string_view what);
};
constexpr LaneRule kRideOutRule{false, &RideOutProblem};
constexpr LaneRule kStartAgainRule{true, &StartAgainProblem};

// The disturbed training of a lane: its disturbance and when it starts and ends.
struct DisturbedTraining {
    const TrainingDisturbance* disturbance = nullptr;
    Clock::time_point from{};
    std::optional<Clock::time_point> to;
};

// Each of the exerciser's trainings with the port's it belongs to, and each of the port's the
// exerciser sent nothing in (no TS ordered sets in a bonding), in the order they start.
DisturbedTraining FindDisturbedTraining(const TraceContent& trace, const LaneTrainings& lane, bool portUpstream)
{
    const std::vector<TimedLaneRecord>& port = lane.ends[portUpstream ? 1 : 0];
    const std::vector<TimedLaneRecord>& exerciser = lane.ends[portUpstream ? 0 : 1];
    const std::vector<Segment> portSegments = SegmentsOf(port);
    const std::vector<Segment> exerciserSegments = SegmentsOf(exerciser);
    struct Pair {
        Clock::time_point from;
        EndTrainingSeen exerciser;
        EndTrainingSeen port;
        std::optional<bool> exerciserFirst;
    };
    std::vector<Pair> pairs;
    std::vector<const Segment*> paired;
    for (const Segment& e : exerciserSegments) {
        const Segment* p = PortTrainingOf(e, portSegments);
        if (p)
            paired.push_back(p);
        pairs.push_back({p ? std::min(p->from, e.from) : e.from, SeenIn(exerciser, e.from, e.to),
                         p ? SeenIn(port, p->from, p->to) : EndTrainingSeen{}, ExerciserFirst(trace, portUpstream, e)});
    }
    for (const Segment& p : portSegments)
        if (std::find(paired.begin(), paired.end(), &p) == paired.end()) {
            Pair alone{p.from, {}, SeenIn(port, p.from, p.to), std::nullopt};
            alone.exerciser.bonding = alone.port.bonding;
            pairs.push_back(alone);
        }
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.from < b.from; });
    for (const Pair& pair : pairs) {
        if (const TrainingDisturbance* disturbance =
                RecogniseTrainingDisturbance(pair.exerciser, pair.port, pair.exerciserFirst))
            return {disturbance, pair.from, SettledAt(exerciser, pair.from)};
    }
    return {};
}

std::optional<ModelVerdict> JudgeDisturbedTraining(const TraceContent& trace, const ScriptVariables& variables,
                                                   std::string_view expected, const LaneRule& rule)
{
    const bool portUpstream = TestDirection(variables).value_or(0) == kTestDirectionUpstreamFacing;
    const std::optional<long long> onlyLane = NumericVariable(variables, "laneParam");
    const std::map<unsigned, LaneTrainings> lanes = LaneRecordsOf(trace);
    const auto judged = lanes.find(onlyLane ? static_cast<unsigned>(*onlyLane) : 0u);
    const DisturbedTraining disturbed = judged == lanes.end()
                                            ? DisturbedTraining{}
                                            : FindDisturbedTraining(trace, judged->second, portUpstream);
    if (disturbed.disturbance == nullptr)
        return std::nullopt;
    if (disturbed.disturbance->name != expected)
        return ModelVerdict::Failed(kOtherDisturbance(disturbed.disturbance->name, expected));
    if ((disturbed.disturbance->kind == DisturbanceKind::Fails) != rule.startsAgain)
        throw std::logic_error("the script of " + std::string(expected) + " judges its lanes by the other kind's rule");
    ModelVerdict verdict(std::string(rule.startsAgain
                                         ? "Each lane of the port under test started lane initialisation again "
                                           "and reached CL0 after the failed step (the exerciser: "
                                         : "Each lane of the port under test reached CL0 without starting again "
                                           "(the exerciser: ") +
                         disturbed.disturbance->what + ").");
    for (const auto& [lane, ends] : lanes) {
        if (onlyLane && *onlyLane != lane)
            continue;
        LaneSteps steps;
        for (const TimedLaneRecord& timed : ends.ends[portUpstream ? 1 : 0]) {
            const bool phase = timed.record.kind == LaneRecord::Kind::Phase;
            // Lanes leaving CL0 as the training starts belong to the one before.
            if (timed.when >= disturbed.from && (!disturbed.to || timed.when <= *disturbed.to) &&
                (phase || !steps.empty()))
                steps.push_back(phase ? timed.record.phase : 0);
        }
        if (steps.empty())
            continue;
        if (std::optional<FoundLine> problem = rule.problem(lane, steps, disturbed.disturbance->what))
            verdict.fail(std::move(*problem));
    }
    return verdict;
}

template <const char* Disturbance, const LaneRule& Rule>
std::optional<ModelVerdict> JudgePart(const TraceContent& trace, const ScriptVariables& variables)
{
    return JudgeDisturbedTraining(trace, variables, Disturbance, Rule);
}

constexpr char kBroadcastRtLast[] = "BroadcastRtLast";
constexpr char kBroadcastRtFirst[] = "BroadcastRtFirst";
constexpr char kTs1Delay[] = "TS1Delay";
constexpr char kTs2Delay[] = "TS2Delay";
constexpr char kTs1Lock2Delay[] = "TS1Lock2Delay";
constexpr char kTs2Lock2Delay[] = "TS2Lock2Delay";
constexpr char kLockFailure[] = "LockFailure";
constexpr char kTs2Failure[] = "TS2Failure";
constexpr char kFailureAfterCl0[] = "FailureAfterCl0";
constexpr char kBondingTs1Delay[] = "BondingTS1Delay";
constexpr char kBondingTs1Lock2Delay[] = "BondingTS1Lock2Delay";
constexpr char kBondingTs2Lock2Delay[] = "BondingTS2Lock2Delay";
constexpr char kBondingNoTs[] = "BondingNoTS";
constexpr char kBondingBadTs[] = "BondingBadTS";
constexpr char kBondingCl0Timeout[] = "BondingCl0Timeout";
constexpr char kTsReservedBits[] = "TSReservedBits";

// The findings of a disturbance the lanes are to ride out, and of one that fails the training.
constexpr ModelledScript::Findings kRideOut{&kGaveUp, &kNoCl0InDisturbedTraining, &kOtherDisturbance};
constexpr ModelledScript::Findings kStartAgain{&kWentOn, &kInCl0WhenStartedAgain, &kNoCl0Again, &kOtherDisturbance};

const ModelledScript kPhase4ExitP1{"TD.4.031_P1.vse", &JudgePart<kBroadcastRtLast, kRideOutRule>, kRideOut};
const ModelledScript kPhase4ExitP2{"TD.4.031_P2.vse", &JudgePart<kBroadcastRtFirst, kRideOutRule>, kRideOut};
const ModelledScript kTrainingDelayP1{"TD.4.032_P1.vse", &JudgePart<kTs1Delay, kRideOutRule>, kRideOut};
const ModelledScript kTrainingDelayP2{"TD.4.032_P2.vse", &JudgePart<kTs2Delay, kRideOutRule>, kRideOut};
const ModelledScript kTrainingDelayP3{"TD.4.032_P3.vse", &JudgePart<kTs1Lock2Delay, kRideOutRule>, kRideOut};
const ModelledScript kTrainingDelayP4{"TD.4.032_P4.vse", &JudgePart<kTs2Lock2Delay, kRideOutRule>, kRideOut};
const ModelledScript kTrainingFailP1{"TD.4.033_P1.vse", &JudgePart<kLockFailure, kStartAgainRule>, kStartAgain};
const ModelledScript kTrainingFailP2{"TD.4.033_P2.vse", &JudgePart<kTs2Failure, kStartAgainRule>, kStartAgain};
const ModelledScript kTrainingFailP3{"TD.4.033_P3.vse", &JudgePart<kFailureAfterCl0, kStartAgainRule>, kStartAgain};
const ModelledScript kBondingDelayP1{"TD.4.034_P1.vse", &JudgePart<kBondingTs1Delay, kRideOutRule>, kRideOut};
const ModelledScript kBondingDelayP2{"TD.4.034_P2.vse", &JudgePart<kBondingTs1Lock2Delay, kRideOutRule>, kRideOut};
const ModelledScript kBondingDelayP3{"TD.4.034_P3.vse", &JudgePart<kBondingTs2Lock2Delay, kRideOutRule>, kRideOut};
const ModelledScript kBondingFailP1{"TD.4.035_P1.vse", &JudgePart<kBondingNoTs, kStartAgainRule>, kStartAgain};
const ModelledScript kBondingFailP2{"TD.4.035_P2.vse", &JudgePart<kBondingBadTs, kStartAgainRule>, kStartAgain};
const ModelledScript kBondingFailP3{"TD.4.035_P3.vse", &JudgePart<kBondingCl0Timeout, kStartAgainRule>, kStartAgain};
const ModelledScript kTsReservedBitsScript{"TD.4.036.vse", &JudgePart<kTsReservedBits, kRideOutRule>, kRideOut};

} // namespace
} // namespace fabric
