// The verification scripts of the PCIe tunnelling tests that the bench judges
// from the PCI tree's lines in the trace: the tunnelled link disabled, retrained
// back to L0, in L1, and measuring time with PTM at both ends. Each sets
// "assertMessage" (the requirement a failure breaks, if any) and
// "additionalErrorInfo" (what the trace lacks), both empty on a pass.
#include <string>
#include <string_view>

#include "benchsim/analyzer/VerificationScripts.h"

namespace {

struct PcieTraceCheck
{
    // What a PCI tree line holds when the trace shows it.
    const char* shows;
    // The requirement a failure breaks, as the scripts name it; empty for none.
    const char* requirement;
    const char* missing;
};

ScriptVerdict JudgePcieTrace(const TraceContent& trace, const PcieTraceCheck& check)
{
    for (const BenchEvent& event : trace.events)
        if (event.kind == BenchEventKind::Note && std::string_view(event.source) == "PCI tree" &&
            event.text.find(check.shows) != std::string::npos)
            return {true, 0, "Passed: " + event.text, {}, {{"assertMessage", ""}, {"additionalErrorInfo", ""}}};
    return {false, 1, check.missing, check.requirement,
            {{"assertMessage", check.requirement}, {"additionalErrorInfo", check.missing}}};
}

constexpr PcieTraceCheck kLinkDisabled{" now Disabled", "", "The trace shows no tunnelled PCIe link disabled."};
constexpr PcieTraceCheck kLinkRetrained{"retrained (Retrain Link)", "",
                                        "The trace shows no tunnelled PCIe link retrained."};
constexpr PcieTraceCheck kL1Entered{" now L1", "11_2_1_2_1", "The trace shows no tunnelled PCIe link in L1."};
constexpr PcieTraceCheck kPtmExchanged{"PTM enabled at both ends", "11_2_4_1",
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
