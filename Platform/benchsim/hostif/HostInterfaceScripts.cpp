// The verification scripts of the host interface tests, judged from the E2E records of the
// trace (E2eRecords.h). Rings without E2E flow control send no grants and no syncs; rings with
// it send every tunnelled packet against a credit and sync their count.
#include <string>

#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/hostif/E2eRecords.h"

namespace hostif {
namespace {

struct E2eTally {
    unsigned grants = 0;
    unsigned syncs = 0;
    unsigned sent = 0;
    unsigned sentWithoutCredit = 0;
};

E2eTally TallyOf(const TraceContent& trace)
{
    E2eTally tally;
    for (const BenchEvent& event : trace.events) {
        const std::optional<E2eRecord> record = DecodeE2eRecord(event);
        if (!record)
            continue;
        if (record->kind == E2eRecordKind::Grant)
            ++tally.grants;
        else if (record->kind == E2eRecordKind::Sync)
            ++tally.syncs;
        else {
            ++tally.sent;
            tally.sentWithoutCredit += record->flowControl ? 0 : 1;
        }
    }
    return tally;
}

const ScriptFinding kGrantsWhenOff{"{} E2E credit grants in the trace of rings without E2E flow control."};
const ScriptFinding kSyncsWhenOff{"{} E2E credit syncs in the trace of rings without E2E flow control."};
const ScriptFinding kNoTunnelledPackets{"No tunnelled packets in the trace."};
const ScriptFinding kWithoutCredit{"{} tunnelled transfers were sent without an E2E credit."};
const ScriptFinding kNoSync{"No E2E credit syncs in the trace."};

constexpr const char* kE2ePacketsFound = "E2E_PACKETS_FOUND";

ModelVerdict NoE2ePackets(const E2eTally& tally)
{
    ModelVerdict verdict("No E2E credit grants or credit syncs in the trace.");
    if (tally.grants > 0)
        verdict.fail(kGrantsWhenOff(tally.grants), tally.grants, kE2ePacketsFound);
    if (tally.syncs > 0)
        verdict.fail(kSyncsWhenOff(tally.syncs), tally.syncs, kE2ePacketsFound);
    return verdict;
}

ModelVerdict JudgeNoE2ePackets(const TraceContent& trace, const ScriptVariables&)
{
    return NoE2ePackets(TallyOf(trace));
}

// "flowControlEnabled": 1, E2E on both rings; 0, off. A transfer sent without a credit breaks
// `withoutCredit` (raw mode's requirement or frame mode's).
ModelVerdict JudgeE2eTraffic(const TraceContent& trace, const ScriptVariables& variables, const char* withoutCredit)
{
    const E2eTally tally = TallyOf(trace);
    if (tally.sent == 0)
        return ModelVerdict::Failed(kNoTunnelledPackets(), 1, "NO_TUNNELED_PACKETS");
    if (NumericVariable(variables, "flowControlEnabled").value_or(0) == 0)
        return NoE2ePackets(tally);
    if (tally.sentWithoutCredit > 0)
        return ModelVerdict::Failed(kWithoutCredit(tally.sentWithoutCredit), tally.sentWithoutCredit, withoutCredit);
    if (tally.syncs == 0)
        return ModelVerdict::Failed(kNoSync(), 1, "NO_E2E_CREDIT_SYNC");
    return ModelVerdict("Every tunnelled transfer went against an E2E credit (" + std::to_string(tally.grants) +
                        " grants, " + std::to_string(tally.syncs) + " syncs).");
}

ModelVerdict JudgeFrameTraffic(const TraceContent& trace, const ScriptVariables& variables)
{
    return JudgeE2eTraffic(trace, variables, "12_2_2_3_3");
}

ModelVerdict JudgeRawTraffic(const TraceContent& trace, const ScriptVariables& variables)
{
    return JudgeE2eTraffic(trace, variables, "12_2_2_3_2");
}

const ModelledScript kRing0Script{"TD.12.001.vse", &JudgeNoE2ePackets, {&kGrantsWhenOff, &kSyncsWhenOff}};
const ModelledScript kFrameModeScript{"TD.12.002.vse", &JudgeFrameTraffic,
                                      {&kGrantsWhenOff, &kSyncsWhenOff, &kNoTunnelledPackets, &kWithoutCredit, &kNoSync}};
const ModelledScript kRawModeScript{"TD.12.003.vse", &JudgeRawTraffic,
                                    {&kGrantsWhenOff, &kSyncsWhenOff, &kNoTunnelledPackets, &kWithoutCredit, &kNoSync}};
const ModelledScript kRingDisabledScript{"TD.12.006.vse", &JudgeNoE2ePackets, {&kGrantsWhenOff, &kSyncsWhenOff}};

} // namespace
} // namespace hostif
