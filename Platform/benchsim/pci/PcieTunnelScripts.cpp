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
    const char* missing;
};

ScriptVerdict JudgePcieTrace(const TraceContent& trace, const PcieTraceCheck& check)
{
    for (const BenchEvent& event : trace.events)
        if (const std::optional<PcieTunnelRecord> record = DecodePcieTunnelRecord(event);
            record && record->kind == check.kind &&
            (check.kind != PcieTunnelRecordKind::State || record->state == check.state))
            return {true, 0, "Passed: " + event.text, {}, {{"assertMessage", ""}, {"additionalErrorInfo", ""}}};
    return {false, 1, check.missing, check.requirement,
            {{"assertMessage", check.requirement}, {"additionalErrorInfo", check.missing}}};
}

constexpr PcieTraceCheck kLinkDisabled{PcieTunnelRecordKind::State, PcieLinkState::Disabled, "",
                                       "The trace shows no tunnelled PCIe link disabled."};
constexpr PcieTraceCheck kLinkRetrained{PcieTunnelRecordKind::Retrain, PcieLinkState::L0, "",
                                        "The trace shows no tunnelled PCIe link retrained."};
constexpr PcieTraceCheck kL1Entered{PcieTunnelRecordKind::State, PcieLinkState::L1, "11_2_1_2_1",
                                    "The trace shows no tunnelled PCIe link in L1."};
constexpr PcieTraceCheck kPtmExchanged{PcieTunnelRecordKind::Ptm, PcieLinkState::L0, "11_2_4_1",
                                       "The trace shows no PTM Requests and Responses on a tunnelled PCIe link."};

ScriptVerdict JudgeLinkDisabled(const TraceContent& trace, const ScriptVariables&)
{
    return JudgePcieTrace(trace, kLinkDisabled);
}

ScriptVerdict JudgeLinkRetrained(const TraceContent& trace, const ScriptVariables&)
{
    return JudgePcieTrace(trace, kLinkRetrained);
}

ScriptVerdict JudgeL1Entered(const TraceContent& trace, const ScriptVariables&)
{
    return JudgePcieTrace(trace, kL1Entered);
}

ScriptVerdict JudgePtmExchanged(const TraceContent& trace, const ScriptVariables&)
{
    return JudgePcieTrace(trace, kPtmExchanged);
}

const ModelledScript kLinkDisableScript{"PCIeTunnelLinkDisable.vse", &JudgeLinkDisabled};
const ModelledScript kLinkRetrainScript{"PCIeTunnelLinkRetrain.vse", &JudgeLinkRetrained};
const ModelledScript kAspmL1Script{"PCIeTunnelASPML1Traffic.vse", &JudgeL1Entered};
const ModelledScript kPtmScript{"PCIeTunnelPTM.vse", &JudgePtmExchanged};

} // namespace
