// GetTunneledPacketTimestamps.vse: the times at which the tunnelled packets crossed the link the
// analyzer unit records, in nanoseconds from its recording's time zero and in the order they
// crossed: "tunneledTimestampsHost" those travelling away from the host, "tunneledTimestampsDevice"
// those travelling towards it. "isUFPTrace" is 1 when the link is the upstream one of a router that
// sends packets on below it: the control requests crossing it go to that router and to routers
// beyond it (longer routes than the shortest). It extracts; it judges nothing. The analyzer
// software hands each time stamp over as two numbers whose sum it is.
#include <algorithm>
#include <string>
#include <vector>

#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/ControlPacketCodec.h"
#include "benchsim/fabric/CreditFlow.h"

namespace fabric {
namespace {

bool TunnelledCrossing(const BenchEvent& event)
{
    const std::optional<CreditRecord> record = DecodeCreditRecord(event);
    return record && record->kind == CreditRecordKind::Tunneled;
}

// Routers below the link's own router are reached through it: requests for them cross the link too.
bool ReachesBeyondItsRouter(const TraceContent& trace)
{
    unsigned shortest = kRouteLevels + 1;
    unsigned longest = 0;
    for (const BenchEvent& event : trace.events) {
        const std::optional<ControlKind> kind = ControlKindOf(event);
        if (event.direction != PacketDirection::Downstream || event.bytes.size() < kRouteBytes ||
            (kind != ControlKind::ReadRequest && kind != ControlKind::WriteRequest))
            continue;
        const unsigned depth =
            Route::FromBytes(std::span<const std::uint8_t, kRouteBytes>(event.bytes.data(), kRouteBytes)).depth();
        shortest = std::min(shortest, depth);
        longest = std::max(longest, depth);
    }
    return longest > shortest;
}

std::string TunneledStamps(const TraceContent& trace, PacketDirection direction)
{
    std::vector<const BenchEvent*> crossed;
    for (const BenchEvent& event : trace.events)
        if (event.direction == direction && TunnelledCrossing(event))
            crossed.push_back(&event);
    return TimestampArrayText(trace, std::move(crossed));
}

ModelVerdict TunneledPacketTimestamps(const TraceContent& trace, const ScriptVariables&)
{
    const bool onBelow = ReachesBeyondItsRouter(trace);
    ModelVerdict verdict(std::string("Time stamps of the tunnelled packets on the link, the upstream link of a router ") +
                         (onBelow ? "that sends packets on below it." : "with nothing below it the trace reaches."));
    verdict.variables["isUFPTrace"] = onBelow ? "1" : "0";
    verdict.variables["tunneledTimestampsHost"] = TunneledStamps(trace, PacketDirection::Downstream);
    verdict.variables["tunneledTimestampsDevice"] = TunneledStamps(trace, PacketDirection::Upstream);
    return verdict;
}

const ModelledScript kTunneledPacketTimestamps{"GetTunneledPacketTimestamps.vse", &TunneledPacketTimestamps, {}};

} // namespace
} // namespace fabric
