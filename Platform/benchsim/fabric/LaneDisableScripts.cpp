// The scripts of the UFP lane disable test, judged on the lane records of the
// port under test's end ("testDirParam": 3 the upstream-facing end):
// - "TD.4.007_P1_noinit.vse": it started no lane 1 initialisation while its
//   partner's lane 1 was disabled;
// - "TD.4.007_P1_init.vse": it initialised lane 1;
// - "TD.4.007_P2_init.vse": it initialised both lanes from phase 1.
#include <optional>
#include <string>

#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/LaneRecords.h"

namespace fabric {

namespace {

// The phase 1 records of each lane, and the lane 1 phases, of the end under test.
struct PutLaneInit {
    bool valid = false;
    bool phase1[2] = {false, false};
    unsigned lane1Phases = 0;
};

PutLaneInit LaneInitOfPut(const TraceContent& trace, const ScriptVariables& variables)
{
    PutLaneInit found;
    const std::optional<int> direction = TestDirection(variables);
    if (!direction)
        return found;
    found.valid = true;
    const bool putUpstream = *direction != 2;
    for (const BenchEvent& event : trace.events) {
        const std::optional<LaneRecord> record = LaneRecordOf(event);
        if (!record || record->kind != LaneRecord::Kind::Phase || record->upstreamEnd != putUpstream)
            continue;
        if (record->phase == 1)
            found.phase1[record->lane] = true;
        if (record->lane == 1)
            ++found.lane1Phases;
    }
    return found;
}

const ScriptFinding kNoDirection{"The script needs the test direction (\"testDirParam\").\n"};
const ScriptFinding kLane1Trained{"The port under test started lane initialisation on lane 1 while its partner's lane 1 "
                                  "was disabled ({} records).\n"};
const ScriptFinding kLane1NotInitialised{"The port under test did not initialise lane 1.\n"};
const ScriptFinding kNotFromPhase1{"The port under test did not initialise lane {} from phase 1.\n"};

ModelVerdict JudgeNoLane1Init(const TraceContent& trace, const ScriptVariables& variables)
{
    const PutLaneInit found = LaneInitOfPut(trace, variables);
    if (!found.valid)
        return ModelVerdict::Failed(kNoDirection());
    if (found.lane1Phases != 0)
        return ModelVerdict::Failed(kLane1Trained(found.lane1Phases));
    return ModelVerdict("The port under test started no lane initialisation on lane 1.\n");
}

ModelVerdict JudgeLane1Init(const TraceContent& trace, const ScriptVariables& variables)
{
    const PutLaneInit found = LaneInitOfPut(trace, variables);
    if (!found.valid)
        return ModelVerdict::Failed(kNoDirection());
    if (found.lane1Phases == 0)
        return ModelVerdict::Failed(kLane1NotInitialised());
    return ModelVerdict("The port under test initialised lane 1.\n");
}

ModelVerdict JudgeBothLanesFromPhase1(const TraceContent& trace, const ScriptVariables& variables)
{
    const PutLaneInit found = LaneInitOfPut(trace, variables);
    if (!found.valid)
        return ModelVerdict::Failed(kNoDirection());
    ModelVerdict verdict("The port under test initialised both lanes from phase 1.\n");
    for (unsigned lane = 0; lane < 2; ++lane)
        if (!found.phase1[lane])
            verdict.fail(kNotFromPhase1(lane));
    return verdict;
}

const ModelledScript kNoLane1Init{"TD.4.007_P1_noinit.vse", &JudgeNoLane1Init, {&kNoDirection, &kLane1Trained}};
const ModelledScript kLane1Init{"TD.4.007_P1_init.vse", &JudgeLane1Init, {&kNoDirection, &kLane1NotInitialised}};
const ModelledScript kBothLanesFromPhase1{"TD.4.007_P2_init.vse", &JudgeBothLanesFromPhase1,
                                          {&kNoDirection, &kNotFromPhase1}};

} // namespace

} // namespace fabric
