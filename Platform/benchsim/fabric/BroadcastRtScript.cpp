// The verification script that checks whether the product's port sent the Broadcast RT
// Transaction since the recording started: "RequireBroadcastPacket" 1 asks for one, 0 for none.
#include <algorithm>
#include <string>

#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/SidebandTransaction.h"

namespace fabric {
namespace {

constexpr const char* kRequireVariable = "RequireBroadcastPacket";

bool IsBroadcastRt(const BenchEvent& event)
{
    return event.kind == BenchEventKind::Packet && event.type == LinkRecordType::BroadcastRt;
}

ScriptVerdict JudgeBroadcastRt(const TraceContent& trace, const ScriptVariables& variables)
{
    const auto found = variables.find(kRequireVariable);
    const bool required = found == variables.end() || found->second != "0";
    const auto sent = std::count_if(trace.events.begin(), trace.events.end(), IsBroadcastRt);
    ScriptVerdict verdict;
    verdict.pass = required ? sent > 0 : sent == 0;
    verdict.failures = verdict.pass ? 0 : 1;
    if (required)
        verdict.summary = sent > 0 ? "The port sent a Broadcast RT Transaction."
                                   : "The port sent no Broadcast RT Transaction.";
    else
        verdict.summary = sent == 0 ? "No Broadcast RT Transaction was sent."
                                    : std::to_string(sent) + " Broadcast RT Transaction(s) sent where none was due.";
    return verdict;
}

} // namespace

const ModelledScript kBroadcastRtScript{"TD.8.021.vse", &JudgeBroadcastRt};

} // namespace fabric
