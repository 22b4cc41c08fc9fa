// The verification scripts of the tests whose exerciser disturbs a training (TrainingDisturbance.h),
// judged from the lane records of the port under test's end (its downstream-facing end, or its
// upstream-facing one when the test direction says so) between the disturbance's notes, each lane
// on its own ("laneParam" names one):
// - after a late step, TS1/TS2 with reserved bits or either order of the Broadcast RT
//   Transactions, each lane reaches CL0 (phase 5) without going back in its phases;
// - after a failed step, each lane starts lane initialisation again (back to phase 1) before it
//   is in CL0, having left CL0 first if it got there, and reaches CL0 in the new one.
// Each script judges the one disturbance of its part. A trace without the exerciser's link actions
// (its programs on UFP set-ups hold none) is left to the verdict the bench file states.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/LaneRecords.h"
#include "benchsim/fabric/LinkActions.h"
#include "benchsim/fabric/TrainingDisturbance.h"

namespace fabric {
namespace {

// One lane's records of the port's end in the disturbed training: its phases, 0 for a lane
// leaving CL0.
using LaneSteps = std::vector<std::uint8_t>;

std::string LaneText(unsigned lane) { return "Lane " + std::to_string(lane) + " of the port under test"; }

// What is wrong with the lane's answer to the disturbance, or empty.
std::string JudgeLane(unsigned lane, const LaneSteps& steps, const TrainingDisturbance& disturbance)
{
    const std::string what = " (the exerciser: " + std::string(disturbance.what) + ")";
    // Where the lane starts again: the first phase below the one before it.
    std::size_t again = steps.size();
    for (std::size_t i = 1; i < steps.size() && again == steps.size(); ++i)
        if (steps[i] != 0 && steps[i - 1] != 0 && steps[i] < steps[i - 1])
            again = i;
        else if (steps[i] != 0 && steps[i - 1] == 0)
            again = i;
    bool inCl0 = false;
    for (std::size_t i = 0; i < again; ++i)
        inCl0 = steps[i] == kLaneInitPhases || (inCl0 && steps[i] != 0);
    bool reachesCl0 = false;
    for (std::size_t i = again; i < steps.size(); ++i)
        reachesCl0 = reachesCl0 || steps[i] == kLaneInitPhases;
    if (disturbance.kind != DisturbanceKind::Fails) {
        if (again != steps.size())
            return LaneText(lane) + " gave up the training and started lane initialisation again" + what + ".\n";
        if (!inCl0)
            return LaneText(lane) + " did not reach CL0" + what + ".\n";
        return {};
    }
    if (again == steps.size())
        return LaneText(lane) + " went on to CL0 and did not start lane initialisation again after the failed step" +
               what + ".\n";
    if (inCl0)
        return LaneText(lane) + " was in CL0 when it started lane initialisation again" + what + ".\n";
    if (!reachesCl0)
        return LaneText(lane) + " did not reach CL0 in the new lane initialisation" + what + ".\n";
    return {};
}

std::optional<ScriptVerdict> JudgeDisturbedTraining(const TraceContent& trace, const ScriptVariables& variables,
                                                    std::string_view expected)
{
    bool acted = false;
    for (const BenchEvent& event : trace.events)
        acted = acted || IsLinkActionEvent(event, "Train");
    if (!acted)
        return std::nullopt;
    const bool portUpstream = TestDirection(variables).value_or(0) == kTestDirectionUpstreamFacing;
    const std::optional<long long> onlyLane = NumericVariable(variables, "laneParam");
    const TrainingDisturbance* disturbance = nullptr;
    bool inside = false;
    std::map<unsigned, LaneSteps> lanes;
    for (const BenchEvent& event : trace.events) {
        if (event.kind == BenchEventKind::Note) {
            if (const TrainingDisturbance* started = TrainingDisturbanceOf(event.text); started && !disturbance) {
                disturbance = started;
                inside = true;
            } else if (event.text == kTrainingDisturbanceOver) {
                inside = false;
            }
            continue;
        }
        const std::optional<LaneRecord> record = inside ? LaneRecordOf(event) : std::nullopt;
        if (!record || record->upstreamEnd != portUpstream || (onlyLane && *onlyLane != record->lane))
            continue;
        lanes[record->lane].push_back(record->kind == LaneRecord::Kind::Phase ? record->phase : 0);
    }
    if (disturbance == nullptr)
        return ScriptVerdict{false, 1, "The exerciser's link action disturbed no training.\n"};
    if (disturbance->name != expected)
        return ScriptVerdict{false, 1,
                             "The exerciser's training disturbance is " + std::string(disturbance->name) +
                                 ", not the " + std::string(expected) + " this script judges.\n"};
    if (lanes.empty())
        return ScriptVerdict{false, 1, "The trace holds no lane records of the port under test in the disturbed "
                                       "training.\n"};
    ScriptVerdict verdict;
    for (const auto& [lane, steps] : lanes)
        if (const std::string problem = JudgeLane(lane, steps, *disturbance); !problem.empty()) {
            ++verdict.failures;
            verdict.summary += problem;
        }
    verdict.pass = verdict.failures == 0;
    if (verdict.pass)
        verdict.summary = std::string(disturbance->kind == DisturbanceKind::Fails
                                          ? "Each lane of the port under test started lane initialisation again "
                                            "and reached CL0 after the failed step (the exerciser: "
                                          : "Each lane of the port under test reached CL0 without starting again "
                                            "(the exerciser: ") +
                          disturbance->what + ").";
    return verdict;
}

template <const char* Disturbance>
std::optional<ScriptVerdict> JudgePart(const TraceContent& trace, const ScriptVariables& variables)
{
    return JudgeDisturbedTraining(trace, variables, Disturbance);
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

const ModelledScript kPhase4ExitP1{"TD.4.031_P1.vse", &JudgePart<kBroadcastRtLast>};
const ModelledScript kPhase4ExitP2{"TD.4.031_P2.vse", &JudgePart<kBroadcastRtFirst>};
const ModelledScript kTrainingDelayP1{"TD.4.032_P1.vse", &JudgePart<kTs1Delay>};
const ModelledScript kTrainingDelayP2{"TD.4.032_P2.vse", &JudgePart<kTs2Delay>};
const ModelledScript kTrainingDelayP3{"TD.4.032_P3.vse", &JudgePart<kTs1Lock2Delay>};
const ModelledScript kTrainingDelayP4{"TD.4.032_P4.vse", &JudgePart<kTs2Lock2Delay>};
const ModelledScript kTrainingFailP1{"TD.4.033_P1.vse", &JudgePart<kLockFailure>};
const ModelledScript kTrainingFailP2{"TD.4.033_P2.vse", &JudgePart<kTs2Failure>};
const ModelledScript kTrainingFailP3{"TD.4.033_P3.vse", &JudgePart<kFailureAfterCl0>};
const ModelledScript kBondingDelayP1{"TD.4.034_P1.vse", &JudgePart<kBondingTs1Delay>};
const ModelledScript kBondingDelayP2{"TD.4.034_P2.vse", &JudgePart<kBondingTs1Lock2Delay>};
const ModelledScript kBondingDelayP3{"TD.4.034_P3.vse", &JudgePart<kBondingTs2Lock2Delay>};
const ModelledScript kBondingFailP1{"TD.4.035_P1.vse", &JudgePart<kBondingNoTs>};
const ModelledScript kBondingFailP2{"TD.4.035_P2.vse", &JudgePart<kBondingBadTs>};
const ModelledScript kBondingFailP3{"TD.4.035_P3.vse", &JudgePart<kBondingCl0Timeout>};
const ModelledScript kTsReservedBitsScript{"TD.4.036.vse", &JudgePart<kTsReservedBits>};

} // namespace
} // namespace fabric
