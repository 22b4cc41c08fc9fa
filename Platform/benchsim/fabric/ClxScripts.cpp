// The low-power scripts the bench judges from the trace:
// - "TD.4.016.vse": the link was in the state "testCLxState" names (0 CL0s,
//   1 CL1, 2 CL2) and the port under test ("testDirParam") initiated its exit
//   before the last read request to the router across the link reached it.
#include <optional>
#include <string>

#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/ClxRecords.h"
#include "benchsim/fabric/ControlPacketCodec.h"
#include "benchsim/fabric/Route.h"

namespace fabric {

namespace {

using regs::AdapterState;

constexpr std::string_view kReadRequestText = ": read request [";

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
    if (event.kind != BenchEventKind::Packet || event.text.find(kReadRequestText) == std::string::npos ||
        event.bytes.size() < kRouteBytes)
        return false;
    if (putUpstream)
        return event.direction == PacketDirection::Upstream;
    const Route target = Route::FromBytes(std::span<const std::uint8_t, kRouteBytes>(event.bytes.data(), kRouteBytes));
    return event.direction == PacketDirection::Downstream && target.value() == event.link;
}

ScriptVerdict JudgeClxExitInitiation(const TraceContent& trace, const ScriptVariables& variables)
{
    const std::optional<AdapterState> state = TestedClxState(variables);
    const std::optional<int> direction = TestDirection(variables);
    if (!state || !direction)
        return {false, 1, "The script needs \"testCLxState\" (0 CL0s, 1 CL1, 2 CL2) and the test direction.\n"};
    const bool putUpstream = *direction != 2;
    const std::string name(*LowPowerStateName(*state));
    const BenchEvent* request = nullptr;
    for (const BenchEvent& event : trace.events)
        if (ReadRequestAwayFrom(event, putUpstream))
            request = &event;
    if (!request)
        return {false, 1, "No read request crossed the link from the port under test.\n"};
    std::optional<ClxRecord> last;
    bool entered = false;
    for (const BenchEvent& event : trace.events) {
        if (&event == request)
            break;
        const std::optional<ClxRecord> record = ClxRecordOf(event);
        if (!record || event.link != request->link || event.when > request->when)
            continue;
        last = record;
        entered = entered || (record->kind == ClxRecord::Kind::Entry && record->state == *state);
    }
    if (!entered)
        return {false, 1, "The link never entered " + name + " before the read request.\n"};
    if (last->kind != ClxRecord::Kind::Exit || last->state != *state)
        return {false, 1, "The link was still in " + name + " when the read request reached it: no exit.\n"};
    if (last->upstreamEnd != putUpstream)
        return {false, 1, "The exit from " + name + " was initiated by the link partner, not the port under test.\n"};
    return {true, 0, "The port under test initiated the exit from " + name + " before the read request crossed.\n"};
}

const ModelledScript kClxExitInitiation{"TD.4.016.vse", &JudgeClxExitInitiation};

} // namespace

} // namespace fabric
