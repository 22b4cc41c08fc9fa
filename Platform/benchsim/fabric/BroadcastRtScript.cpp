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

const ScriptFinding kNoneSent{"The port sent no Broadcast RT Transaction."};
const ScriptFinding kSentWhereNoneDue{"{} Broadcast RT Transaction(s) sent where none was due."};

ModelVerdict JudgeBroadcastRt(const TraceContent& trace, const ScriptVariables& variables)
{
    const auto found = variables.find(kRequireVariable);
    const bool required = found == variables.end() || found->second != "0";
    const auto sent = std::count_if(trace.events.begin(), trace.events.end(), IsBroadcastRt);
    if (required)
        return sent > 0 ? ModelVerdict("The port sent a Broadcast RT Transaction.") : ModelVerdict::Failed(kNoneSent());
    return sent == 0 ? ModelVerdict("No Broadcast RT Transaction was sent.") : ModelVerdict::Failed(kSentWhereNoneDue(sent));
}

} // namespace

const ModelledScript kBroadcastRtScript{"TD.8.021.vse", &JudgeBroadcastRt, {&kNoneSent, &kSentWhereNoneDue}};

} // namespace fabric
