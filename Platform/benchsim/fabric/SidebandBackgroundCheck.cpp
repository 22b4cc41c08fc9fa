// The background sideband check the analyzer runs on a trace
// ("runSBBackgroundCheck.vse"): every sideband response on the link is
// looked at, and a router port that answered an Addressed RT transaction at a
// non-zero re-timer index (only the re-timer of that index may answer) is a
// failure, one for each such response.
#include <string>

#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/SidebandRegisters.h"
#include "benchsim/fabric/SidebandTransaction.h"

namespace fabric {

namespace {

const ScriptFinding kRetimerIndexAnswered{"A router answered an Addressed RT transaction at re-timer index {}: {}.\n"};

ModelVerdict JudgeSidebandBackground(const TraceContent& trace, const ScriptVariables&)
{
    ModelVerdict verdict;
    unsigned transactions = 0;
    for (const BenchEvent& event : trace.events) {
        const std::optional<SidebandRecord> record = SidebandRecordOf(event);
        if (!record)
            continue;
        if (record->kind == SidebandRecord::Kind::Request)
            ++transactions;
        const bool addressed = record->target == static_cast<std::uint8_t>(regs::SidebandTarget::Retimer);
        if (record->kind != SidebandRecord::Kind::Response || !addressed || record->retimerIndex == 0 ||
            record->responder != SidebandRecord::Responder::RouterPort)
            continue;
        verdict.fail(kRetimerIndexAnswered(unsigned{record->retimerIndex}, event.text));
    }
    verdict.setPassSummary("No sideband transaction was answered where it must not be (" + std::to_string(transactions) +
                           " transactions checked).");
    return verdict;
}

const ModelledScript kSidebandBackgroundCheck{"runSBBackgroundCheck.vse", &JudgeSidebandBackground,
                                                {&kRetimerIndexAnswered}};

} // namespace

} // namespace fabric
