// The lane initialisation scripts of the logical layer, judged from the lane
// records of a trace (LaneRecords.h) and its sideband transactions:
// - "TD.4.005.vse": counts the TS1/TS2 records by Lane Bonding Target, says
//   for phases 3 and 4 and, per lane and direction, for phase 5 "Test passed"
//   or the phase the lane reached, and whether a port answered its partner's
//   LRD Tuning write with a write of its own ("foundLRDTuning");
// - "TD.4.009.vse": each enabled lane ("LINK_WIDTH") of the port under test
//   (the test direction: its downstream- or upstream-facing end) reaches phase
//   5 at the speed "LINK_GEN" names.
// Transmit lanes are the downstream-facing end's, receive lanes the
// upstream-facing end's.
#include <array>
#include <optional>
#include <string>

#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/LaneRecords.h"
#include "benchsim/fabric/SidebandRegisters.h"
#include "benchsim/fabric/SidebandTransaction.h"

namespace fabric {

namespace {

constexpr const char* kLanePassed = "Test passed";
constexpr int kDirectionUfp = 3;
constexpr std::uint8_t kPhaseLinkConfiguration = 2;
constexpr std::uint8_t kPhaseTxFfe = 3;

// The highest phase each lane (0 to 2) of each end reached at the generation, 0 for none.
struct PhasesReached {
    std::array<std::array<std::uint8_t, 3>, 2> phase{}; // [upstream end][lane]
    unsigned ts1Lbt[2]{};
    unsigned ts2Lbt[2]{};
    unsigned records = 0;

    PhasesReached(const TraceContent& trace, std::optional<unsigned> generation)
    {
        for (const BenchEvent& event : trace.events) {
            const std::optional<LaneRecord> record = LaneRecordOf(event);
            if (!record || record->kind != LaneRecord::Kind::Phase || record->lane > 2)
                continue;
            ++records;
            if (record->phase == kLaneInitTsPhase) {
                ++ts1Lbt[record->lbt ? 1 : 0];
                ++ts2Lbt[record->lbt ? 1 : 0];
            }
            if (generation && record->generation != *generation)
                continue;
            std::uint8_t& reached = phase[record->upstreamEnd ? 1 : 0][record->lane];
            reached = std::max(reached, record->phase);
        }
    }
    std::string state(bool upstreamEnd, unsigned lane) const
    {
        const std::uint8_t reached = phase[upstreamEnd ? 1 : 0][lane];
        return reached == kLaneInitPhases ? kLanePassed : "Phase " + std::to_string(reached);
    }
};

// A port's write of its link partner's LRD Tuning register that answers the partner's write of its
// own: after that write, from the other end, in the capture's time order.
bool AnsweredLrdTuning(const TraceContent& trace)
{
    // The end whose write of the register was the last.
    std::optional<PacketDirection> asking;
    for (const BenchEvent& event : trace.events) {
        const std::optional<SidebandRecord> record = SidebandRecordOf(event);
        if (!record || record->kind != SidebandRecord::Kind::Request || !record->write ||
            record->reg != regs::SB_LRD_TUNING)
            continue;
        if (asking && *asking != event.direction &&
            record->target == static_cast<std::uint8_t>(regs::SidebandTarget::LinkPartner))
            return true;
        asking = event.direction;
    }
    return false;
}

const ScriptFinding kLaneInitNoLinkGen{"LINK_GEN does not name a link speed (1 Gen 2, 2 Gen 3, 4 Gen 4).\n"};
const ScriptFinding kPhases3And4Stopped{"Phases 3 and 4 stopped at {}.\n"};
// What the test reads from the variables.
const ScriptFinding kPhases3And4State{"LLState: Phase {}"};
const ScriptFinding kTxLaneState{"TxAddrStateLane{}: Phase {}"};
const ScriptFinding kRxLaneState{"RxAddrStateLane{}: Phase {}"};
const ScriptFinding kNoTs1{"CountTS1LBT0: 0"};
const ScriptFinding kNoTs2{"CountTS2LBT0: 0"};
const ScriptFinding kNoBondingTs1{"CountTS1LBT1: 0"};
const ScriptFinding kNoBondingTs2{"CountTS2LBT1: 0"};
const ScriptFinding kNoLrdTuning{"foundLRDTuning: 0"};
const ScriptFinding kNoAdapterVariables{"The script needs LINK_GEN (1 Gen 2, 2 Gen 3, 4 Gen 4) and the test direction.\n"};
const ScriptFinding kLaneNotInCl0{"Lane {} of the port under test did not reach phase 5 at Gen {} ({}).\n"};

ModelVerdict JudgeLaneInitialisationPhases(const TraceContent& trace, const ScriptVariables& variables)
{
    const std::optional<long long> code = NumericVariable(variables, "LINK_GEN");
    const std::optional<unsigned> generation = code ? GenerationOfLinkGen(*code) : std::nullopt;
    const unsigned lanes = NumericVariable(variables, "LINK_WIDTH").value_or(2) == 1 ? 1 : 2;
    const PhasesReached reached(trace, generation);
    ModelVerdict verdict("Lane initialisation phases recorded (" + std::to_string(reached.records) + " lane records).");
    ScriptVariables& out = verdict.variables;
    const auto count = [&](const char* name, unsigned value, const ScriptFinding& none) {
        out[name] = std::to_string(value);
        if (value == 0)
            verdict.report(none());
    };
    count("CountTS1LBT0", reached.ts1Lbt[0], kNoTs1);
    count("CountTS1LBT1", reached.ts1Lbt[1], kNoBondingTs1);
    count("CountTS2LBT0", reached.ts2Lbt[0], kNoTs2);
    count("CountTS2LBT1", reached.ts2Lbt[1], kNoBondingTs2);
    // Phases 3 and 4: every enabled lane of both ends got past the TxFFE and TS1/TS2 phases.
    std::uint8_t lowest = kLaneInitPhases;
    for (const bool upstreamEnd : {false, true})
        for (unsigned lane = 0; lane < lanes; ++lane)
            lowest = std::min(lowest, reached.phase[upstreamEnd ? 1 : 0][lane]);
    out["LLState"] = lowest >= kLaneInitTsPhase ? kLanePassed : "Phase " + std::to_string(lowest);
    for (unsigned lane = 0; lane < 3; ++lane) {
        for (const bool upstreamEnd : {false, true}) {
            const std::string state = reached.state(upstreamEnd, lane);
            out[(upstreamEnd ? "RxAddrStateLane" : "TxAddrStateLane") + std::to_string(lane)] = state;
            if (state != kLanePassed)
                verdict.report((upstreamEnd ? kRxLaneState : kTxLaneState)(lane, reached.phase[upstreamEnd ? 1 : 0][lane]));
        }
    }
    const bool lrdTuning = AnsweredLrdTuning(trace);
    out["foundLRDTuning"] = lrdTuning ? "1" : "0";
    if (!lrdTuning)
        verdict.report(kNoLrdTuning());
    if (!generation)
        verdict.fail(kLaneInitNoLinkGen());
    if (lowest < kLaneInitTsPhase) {
        verdict.report(kPhases3And4State(lowest));
        verdict.fail(kPhases3And4Stopped(out["LLState"]));
    }
    return verdict;
}

ModelVerdict JudgeLaneInitialisationAdapter(const TraceContent& trace, const ScriptVariables& variables)
{
    const std::optional<long long> code = NumericVariable(variables, "LINK_GEN");
    const std::optional<unsigned> generation = code ? GenerationOfLinkGen(*code) : std::nullopt;
    const std::optional<int> direction = TestDirection(variables);
    if (!generation || !direction)
        return ModelVerdict::Failed(kNoAdapterVariables());
    const unsigned lanes = NumericVariable(variables, "LINK_WIDTH").value_or(2) == 1 ? 1 : 2;
    const bool upstreamEnd = *direction == kDirectionUfp;
    const PhasesReached reached(trace, generation);
    ModelVerdict verdict("Every enabled lane of the port under test reached phase 5 at Gen " +
                         std::to_string(*generation) + ".");
    for (unsigned lane = 0; lane < lanes; ++lane)
        if (const std::string state = reached.state(upstreamEnd, lane); state != kLanePassed)
            verdict.fail(kLaneNotInCl0(lane, *generation, state));
    return verdict;
}

const ModelledScript kLaneInitialisationPhases{"TD.4.005.vse", &JudgeLaneInitialisationPhases,
                                               {&kLaneInitNoLinkGen, &kPhases3And4Stopped, &kPhases3And4State, &kTxLaneState,
                                                &kRxLaneState, &kNoTs1, &kNoTs2, &kNoBondingTs1, &kNoBondingTs2,
                                                &kNoLrdTuning}};
const ModelledScript kLaneInitialisationAdapter{"TD.4.009.vse", &JudgeLaneInitialisationAdapter,
                                                {&kNoAdapterVariables, &kLaneNotInCl0}};

} // namespace

} // namespace fabric
