// The verification script of the CL0s exit test, as far as the bench follows it: it waits for
// the link to enter CL0s after the exerciser's entry request. When the router refused the request
// (CL_NACK) or never answered it (no answer before the next request or the trace's end), the script
// ends there, saying so in its variables; once the link entered CL0s, its verdict on the exit
// errors is the one the bench file states.
#include <optional>

#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/ClxRecords.h"

namespace fabric {
namespace {

// The state the script ends in while the link has not entered CL0s (with its trailing blank).
constexpr const char* kWaitingForCl0s = "waiting for transition to CL0s ";

std::optional<ScriptVerdict> JudgeCl0sEntry(const TraceContent& trace, const ScriptVariables&)
{
    for (const ClxHandshake& handshake : ClxHandshakesOf(trace.events)) {
        if (handshake.state != regs::AdapterState::CL0sTx || handshake.answer == ClxRecord::Kind::Ack)
            continue;
        if (handshake.answer == ClxRecord::Kind::Nack)
            return ScriptVerdict{true, 0, "The port under test refused the CL0s entry with CL_NACK.", {},
                                 {{"sentCL_NACK", "1"}, {"state_4_38", kWaitingForCl0s}}};
        return ScriptVerdict{false, 1, "The port under test never answered the CL0s entry request.", {},
                             {{"sentCL_NACK", "0"}, {"state_4_38", kWaitingForCl0s}}};
    }
    return std::nullopt;
}

const ModelledScript kClxExitScript{"TD.4.038.vse", &JudgeCl0sEntry};

} // namespace
} // namespace fabric
