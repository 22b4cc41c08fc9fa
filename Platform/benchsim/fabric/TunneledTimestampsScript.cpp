// GetTunneledPacketTimestamps.vse: the times at which the tunnelled packets crossed the link the
// analyzer unit records, in nanoseconds from its recording's time zero and in the order they
// crossed: "tunneledTimestampsHost" those travelling away from the host, "tunneledTimestampsDevice"
// those travelling towards it. "isUFPTrace" is 1 when the router below the link sends the packets
// on (the link is its upstream one, the loop going on below it), 0 when it turns them round (it
// sends them back up by the adapter they came in on). It extracts; it judges nothing. The
// analyzer software hands each time stamp over as two numbers whose sum it is.
#include <charconv>
#include <string>
#include <vector>

#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/CreditFlow.h"

namespace fabric {
namespace {

constexpr std::string_view kCameInOn = " in on adapter ";

bool TunnelledCrossing(const BenchEvent& event)
{
    const std::optional<CreditRecord> record = DecodeCreditRecord(event);
    return event.link != 0 && record && record->kind == CreditRecordKind::Tunneled;
}

// A packet the router below turned round leaves by the adapter it came in on.
bool TurnedRound(const BenchEvent& event)
{
    const std::size_t at = event.text.rfind(kCameInOn);
    if (at == std::string::npos)
        return false;
    const std::string_view number = std::string_view(event.text).substr(at + kCameInOn.size());
    unsigned in = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), in);
    return error == std::errc() && end != number.data() && in == (event.address & 0xFF);
}

std::string TunneledStamps(const TraceContent& trace, PacketDirection direction)
{
    std::vector<const BenchEvent*> crossed;
    for (const BenchEvent& event : trace.events)
        if (event.direction == direction && TunnelledCrossing(event))
            crossed.push_back(&event);
    return TimestampArrayText(trace, std::move(crossed));
}

ScriptVerdict TunneledPacketTimestamps(const TraceContent& trace, const ScriptVariables&)
{
    bool forwarded = false;
    bool turned = false;
    for (const BenchEvent& event : trace.events)
        if (event.direction == PacketDirection::Upstream && TunnelledCrossing(event))
            (TurnedRound(event) ? turned : forwarded) = true;
    ScriptVerdict verdict{true, 0, "Time stamps of the tunnelled packets on the link."};
    verdict.variables["isUFPTrace"] = std::string(1, forwarded && !turned ? '1' : '0');
    verdict.variables["tunneledTimestampsHost"] = TunneledStamps(trace, PacketDirection::Downstream);
    verdict.variables["tunneledTimestampsDevice"] = TunneledStamps(trace, PacketDirection::Upstream);
    return verdict;
}

const ModelledScript kTunneledPacketTimestamps{"GetTunneledPacketTimestamps.vse", &TunneledPacketTimestamps};

} // namespace
} // namespace fabric
