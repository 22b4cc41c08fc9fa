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

const ScriptVerdict kNoLaneInitDirection{false, 1, "The script needs the test direction (\"testDirParam\").\n"};

ScriptVerdict JudgeNoLane1Init(const TraceContent& trace, const ScriptVariables& variables)
{
    const PutLaneInit found = LaneInitOfPut(trace, variables);
    if (!found.valid)
        return kNoLaneInitDirection;
    if (found.lane1Phases != 0)
        return {false, 1,
                "The port under test started lane initialisation on lane 1 while its partner's lane 1 was disabled (" +
                    std::to_string(found.lane1Phases) + " records).\n"};
    return {true, 0, "The port under test started no lane initialisation on lane 1.\n"};
}

ScriptVerdict JudgeLane1Init(const TraceContent& trace, const ScriptVariables& variables)
{
    const PutLaneInit found = LaneInitOfPut(trace, variables);
    if (!found.valid)
        return kNoLaneInitDirection;
    if (found.lane1Phases == 0)
        return {false, 1, "The port under test did not initialise lane 1.\n"};
    return {true, 0, "The port under test initialised lane 1.\n"};
}

ScriptVerdict JudgeBothLanesFromPhase1(const TraceContent& trace, const ScriptVariables& variables)
{
    const PutLaneInit found = LaneInitOfPut(trace, variables);
    if (!found.valid)
        return kNoLaneInitDirection;
    std::string missing;
    for (unsigned lane = 0; lane < 2; ++lane)
        if (!found.phase1[lane])
            missing += "The port under test did not initialise lane " + std::to_string(lane) + " from phase 1.\n";
    if (!missing.empty())
        return {false, 1, missing};
    return {true, 0, "The port under test initialised both lanes from phase 1.\n"};
}

const ModelledScript kNoLane1Init{"TD.4.007_P1_noinit.vse", &JudgeNoLane1Init};
const ModelledScript kLane1Init{"TD.4.007_P1_init.vse", &JudgeLane1Init};
const ModelledScript kBothLanesFromPhase1{"TD.4.007_P2_init.vse", &JudgeBothLanesFromPhase1};

} // namespace

} // namespace fabric
