// The low-power scripts the bench judges from the trace:
// - "TD.4.016.vse": the link was in the state "testCLxState" names (0 CL0s,
//   1 CL1, 2 CL2), or a deeper one both ends enabled with it (enabling CL0s
//   enables CL1 too, and an idle link takes the deepest), and the port under
//   test ("testDirParam") initiated its exit before the last read request to
//   the router across the link reached it.
// - "TD.4.010.vse", "TD.4.012.vse", "TD.4.014.vse" (CL2, CL1, CL0s) on the
//   trace of a DFP under test ("PUTSecondary" 0, the PM primary): with the
//   state supported ("CLxSupported"), the link entered it (or a deeper one),
//   the port under test answered each of the exerciser's requests for it with
//   CL_ACK, and once the exerciser woke the link from it the link came back to
//   CL0;
//   unsupported, it never entered it. Those faults are the whole verdict; a
//   trace without them takes the verdict the bench file states for the exit's
//   signalling on the wire, which no record holds (an exit is one record at its
//   time), as does every trace of a UFP under test (a device facing the
//   exerciser as its host, on no link of the bench).
#include <optional>
#include <string>

#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/ClxRecords.h"
#include "benchsim/fabric/ControlPacketCodec.h"
#include "benchsim/fabric/Route.h"

namespace fabric {

namespace {

using regs::AdapterState;

// CL0sTx, CL1, CL2: deeper states rank higher.
int ClxDepth(AdapterState state)
{
    return state == AdapterState::CL2 ? 3 : state == AdapterState::CL1 ? 2 : 1;
}

std::optional<AdapterState> TestedClxState(const ScriptVariables& variables)
{
    switch (NumericVariable(variables, "testCLxState").value_or(-1)) {
    case 0:
        return AdapterState::CL0sTx;
    case 1:
        return AdapterState::CL1;
    case 2:
        return AdapterState::CL2;
    default:
        return std::nullopt;
    }
}

// A read request crossing its link away from the port under test to the router across it
// (towards the host, any router above).
bool ReadRequestAwayFrom(const BenchEvent& event, bool putUpstream)
{
    if (ControlKindOf(event) != ControlKind::ReadRequest || event.bytes.size() < kRouteBytes)
        return false;
    if (putUpstream)
        return event.direction == PacketDirection::Upstream;
    const Route target = Route::FromBytes(std::span<const std::uint8_t, kRouteBytes>(event.bytes.data(), kRouteBytes));
    return event.direction == PacketDirection::Downstream && target.value() == event.link;
}

const ScriptFinding kNoExitVariables{"The script needs \"testCLxState\" (0 CL0s, 1 CL1, 2 CL2) and the test "
                                     "direction.\n"};
const ScriptFinding kNoReadRequest{"No read request crossed the link from the port under test.\n"};
const ScriptFinding kNotEnteredBeforeRead{"The link never entered {} before the read request.\n"};
// Its last record before the read request is no exit from the state (or a deeper one).
const ScriptFinding kNoExit{"The link was still in {} when the read request reached it: no exit.\n"};
const ScriptFinding kExitByPartner{"The exit from {} was initiated by the link partner, not the port under test.\n"};
const ScriptFinding kRequestUnanswered{"The port under test never answered the exerciser's {} entry request.\n"};
const ScriptFinding kRequestRefused{"The port under test refused the exerciser's {} entry request with CL_NACK, though "
                                    "it enables {}.\n"};
const ScriptFinding kEnteredUnsupported{"The link entered {} although the port under test does not support it.\n"};
const ScriptFinding kNeverEntered{"The link never entered {} while the port under test, the PM primary, enabled it.\n"};
const ScriptFinding kStayedIn{"The link stayed in {} after the exerciser ended it: no return to CL0.\n"};

ModelVerdict JudgeClxExitInitiation(const TraceContent& trace, const ScriptVariables& variables)
{
    const std::optional<AdapterState> state = TestedClxState(variables);
    const std::optional<int> direction = TestDirection(variables);
    if (!state || !direction)
        return ModelVerdict::Failed(kNoExitVariables());
    const bool putUpstream = *direction != 2;
    const std::string name(*LowPowerStateName(*state));
    const BenchEvent* request = nullptr;
    for (const BenchEvent& event : trace.events)
        if (ReadRequestAwayFrom(event, putUpstream))
            request = &event;
    if (!request)
        return ModelVerdict::Failed(kNoReadRequest());
    std::optional<ClxRecord> last;
    bool entered = false;
    for (const BenchEvent& event : trace.events) {
        if (&event == request)
            break;
        const std::optional<ClxRecord> record = ClxRecordOf(event);
        if (!record || event.link != request->link || event.when > request->when)
            continue;
        last = record;
        entered = entered || (record->kind == ClxRecord::Kind::Entry && ClxDepth(record->state) >= ClxDepth(*state));
    }
    if (!entered)
        return ModelVerdict::Failed(kNotEnteredBeforeRead(name));
    if (last->kind != ClxRecord::Kind::Exit || ClxDepth(last->state) < ClxDepth(*state))
        return ModelVerdict::Failed(kNoExit(name));
    if (last->upstreamEnd != putUpstream)
        return ModelVerdict::Failed(kExitByPartner(name));
    return ModelVerdict("The port under test initiated the exit from " + name + " before the read request crossed.\n");
}

const ModelledScript kClxExitInitiation{"TD.4.016.vse", &JudgeClxExitInitiation,
                                        {&kNoExitVariables, &kNoReadRequest, &kNotEnteredBeforeRead, &kNoExit,
                                         &kExitByPartner}};

std::optional<ModelVerdict> JudgeClState(const TraceContent& trace, const ScriptVariables& variables,
                                          AdapterState tested)
{
    if (NumericVariable(variables, "PUTSecondary").value_or(1) != 0)
        return std::nullopt;
    const bool supported = NumericVariable(variables, "CLxSupported").value_or(0) != 0;
    const std::string name(*LowPowerStateName(tested));
    if (supported)
        for (const ClxHandshake& handshake : ClxHandshakesOf(trace.events)) {
            if (handshake.state != tested)
                continue;
            if (!handshake.answer)
                return ModelVerdict::Failed(kRequestUnanswered(name));
            if (*handshake.answer == ClxRecord::Kind::Nack)
                return ModelVerdict::Failed(kRequestRefused(name, name));
        }
    bool entered = false;
    // The link was woken and no exit followed yet.
    bool exitOwed = false;
    for (const BenchEvent& event : trace.events) {
        const std::optional<ClxRecord> record = ClxRecordOf(event);
        if (!record)
            continue;
        if (record->kind == ClxRecord::Kind::Entry && ClxDepth(record->state) >= ClxDepth(tested))
            entered = true;
        if (record->kind == ClxRecord::Kind::Wake)
            exitOwed = entered;
        if (record->kind == ClxRecord::Kind::Exit)
            exitOwed = false;
    }
    if (!supported)
        return entered ? std::optional(ModelVerdict::Failed(kEnteredUnsupported(name))) : std::nullopt;
    if (!entered)
        return ModelVerdict::Failed(kNeverEntered(name));
    if (exitOwed)
        return ModelVerdict::Failed(kStayedIn(name));
    return std::nullopt;
}

template <AdapterState Tested>
std::optional<ModelVerdict> JudgeClStateOf(const TraceContent& trace, const ScriptVariables& variables)
{
    return JudgeClState(trace, variables, Tested);
}

constexpr ModelledScript::Findings kClStateFindings{&kRequestUnanswered, &kRequestRefused, &kEnteredUnsupported,
                                                    &kNeverEntered, &kStayedIn};
const ModelledScript kCl2Script{"TD.4.010.vse", &JudgeClStateOf<AdapterState::CL2>, kClStateFindings};
const ModelledScript kCl1Script{"TD.4.012.vse", &JudgeClStateOf<AdapterState::CL1>, kClStateFindings};
const ModelledScript kCl0sScript{"TD.4.014.vse", &JudgeClStateOf<AdapterState::CL0sTx>, kClStateFindings};

} // namespace

} // namespace fabric
