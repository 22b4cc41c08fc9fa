// The verification scripts of the PCIe tunnelling tests that the bench judges
// from the tunnelled PCIe link's records on the USB4 link (PcieTunnelRecords.h):
// the tunnelled link disabled, retrained, in L1, and measuring time with PTM at
// both ends. Each sets "assertMessage" (the requirement a failure breaks, if any)
// and "additionalErrorInfo" (what the trace lacks), both empty on a pass.
#include <string>

#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/pci/PcieTunnelRecords.h"

namespace {

struct PcieTraceCheck
{
    // The record that shows it.
    PcieTunnelRecordKind kind;
    PcieLinkState state;
    // The requirement a failure breaks, as the scripts name it; empty for none.
    const char* requirement;
    const ScriptFinding& missing;
};

ModelVerdict JudgePcieTrace(const TraceContent& trace, const PcieTraceCheck& check)
{
    for (const BenchEvent& event : trace.events)
        if (const std::optional<PcieTunnelRecord> record = DecodePcieTunnelRecord(event);
            record && record->kind == check.kind &&
            (check.kind != PcieTunnelRecordKind::State || record->state == check.state))
            return ModelVerdict("Passed: " + event.text, {{"assertMessage", ""}, {"additionalErrorInfo", ""}});
    return ModelVerdict::Failed(check.missing(), 1, check.requirement,
                                {{"assertMessage", check.requirement}, {"additionalErrorInfo", check.missing.line()}});
}

const ScriptFinding kNoLinkDisabled{"The trace shows no tunnelled PCIe link disabled."};
const ScriptFinding kNoLinkRetrained{"The trace shows no tunnelled PCIe link retrained."};
const ScriptFinding kNoL1{"The trace shows no tunnelled PCIe link in L1."};
const ScriptFinding kNoPtm{"The trace shows no PTM Requests and Responses on a tunnelled PCIe link."};

const PcieTraceCheck kLinkDisabled{PcieTunnelRecordKind::State, PcieLinkState::Disabled, "", kNoLinkDisabled};
const PcieTraceCheck kLinkRetrained{PcieTunnelRecordKind::Retrain, PcieLinkState::L0, "", kNoLinkRetrained};
const PcieTraceCheck kL1Entered{PcieTunnelRecordKind::State, PcieLinkState::L1, "11_2_1_2_1", kNoL1};
const PcieTraceCheck kPtmExchanged{PcieTunnelRecordKind::Ptm, PcieLinkState::L0, "11_2_4_1", kNoPtm};

ModelVerdict JudgeLinkDisabled(const TraceContent& trace, const ScriptVariables&)
{
    return JudgePcieTrace(trace, kLinkDisabled);
}

ModelVerdict JudgeLinkRetrained(const TraceContent& trace, const ScriptVariables&)
{
    return JudgePcieTrace(trace, kLinkRetrained);
}

ModelVerdict JudgeL1Entered(const TraceContent& trace, const ScriptVariables&)
{
    return JudgePcieTrace(trace, kL1Entered);
}

ModelVerdict JudgePtmExchanged(const TraceContent& trace, const ScriptVariables&)
{
    return JudgePcieTrace(trace, kPtmExchanged);
}

const ModelledScript kLinkDisableScript{"PCIeTunnelLinkDisable.vse", &JudgeLinkDisabled, {&kNoLinkDisabled}};
const ModelledScript kLinkRetrainScript{"PCIeTunnelLinkRetrain.vse", &JudgeLinkRetrained, {&kNoLinkRetrained}};
const ModelledScript kAspmL1Script{"PCIeTunnelASPML1Traffic.vse", &JudgeL1Entered, {&kNoL1}};
const ModelledScript kPtmScript{"PCIeTunnelPTM.vse", &JudgePtmExchanged, {&kNoPtm}};

} // namespace
