// The verification script of the CL0s exit test, as far as the bench follows it: it waits for
// the link to enter CL0s after the exerciser's entry request. When the router refused the request
// (CL_NACK), never answered it (no answer before the next request or the trace's end) or answered
// CL_ACK and the link entered no CL0s before the next request, the script ends there, saying so in
// its variables; once the link entered CL0s, its verdict on the exit errors is the one the bench
// file states.
#include <optional>
#include <vector>

#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/ClxRecords.h"

namespace fabric {
namespace {

// The state the script ends in while the link has not entered CL0s (with its trailing blank).
constexpr const char* kWaitingForCl0s = "waiting for transition to CL0s ";

// A CL0s entry in the trace from `from` on, before `until` when there is one.
bool Cl0sEnteredBetween(const TraceContent& trace, Clock::time_point from, const BenchEvent* until)
{
    for (const BenchEvent& event : trace.events) {
        const std::optional<ClxRecord> record = ClxRecordOf(event);
        if (record && record->kind == ClxRecord::Kind::Entry && record->state == regs::AdapterState::CL0sTx &&
            event.when >= from && (until == nullptr || event.when < until->when))
            return true;
    }
    return false;
}

const ScriptFinding kAckedNotEntered{"The port under test acknowledged the CL0s entry request, but the link entered no "
                                     "CL0s."};
const ScriptFinding kNeverAnswered{"The port under test never answered the CL0s entry request."};

std::optional<ModelVerdict> JudgeCl0sEntry(const TraceContent& trace, const ScriptVariables&)
{
    const std::vector<ClxHandshake> handshakes = ClxHandshakesOf(trace.events);
    for (std::size_t i = 0; i < handshakes.size(); ++i) {
        const ClxHandshake& handshake = handshakes[i];
        if (handshake.state != regs::AdapterState::CL0sTx)
            continue;
        if (handshake.answer == ClxRecord::Kind::Ack) {
            if (Cl0sEnteredBetween(trace, handshake.request->when,
                                   i + 1 < handshakes.size() ? handshakes[i + 1].request : nullptr))
                continue;
            return ModelVerdict::Failed(kAckedNotEntered(), 1, {}, {{"sentCL_NACK", "0"}, {"state_4_38", kWaitingForCl0s}});
        }
        if (handshake.answer == ClxRecord::Kind::Nack)
            return ModelVerdict("The port under test refused the CL0s entry with CL_NACK.",
                                {{"sentCL_NACK", "1"}, {"state_4_38", kWaitingForCl0s}});
        return ModelVerdict::Failed(kNeverAnswered(), 1, {}, {{"sentCL_NACK", "0"}, {"state_4_38", kWaitingForCl0s}});
    }
    return std::nullopt;
}

const ModelledScript kClxExitScript{"TD.4.038.vse", &JudgeCl0sEntry, {&kAckedNotEntered, &kNeverAnswered}};

} // namespace
} // namespace fabric
