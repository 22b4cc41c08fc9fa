// The verification script of the DFP downstream-bound control packet test
// (TD.6.002.vse): the Read and Write Requests the exerciser sent up into the
// port under test, before and after the router under test was enumerated,
// are downstream-bound packets going the wrong way, which a router discards:
// none is answered back down the exerciser's link, and none goes on towards
// the host.
#include <iterator>
#include <string>

#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/ControlPacketCodec.h"

namespace fabric {
namespace {

// Its result name, and the number its summary gives (the exerciser's tests log the summary alone).
constexpr const char* kDiscardRequirement = "6_4_4_2";
constexpr const char* kDiscardNumber = " (6.4.4.2): ";

bool Mentions(const BenchEvent& event, const char* kind) { return event.text.find(kind) != std::string::npos; }

bool IsRequest(const BenchEvent& event)
{
    return event.kind == BenchEventKind::Packet && !TowardsConnectionManager(event.bytes) &&
           (Mentions(event, "read request [") || Mentions(event, "write request ["));
}

bool IsResponse(const BenchEvent& event)
{
    return event.kind == BenchEventKind::Packet && TowardsConnectionManager(event.bytes) &&
           (Mentions(event, "read response [") || Mentions(event, "write response ["));
}

ScriptVerdict JudgeDownstreamBoundAtDfp(const TraceContent& trace, const ScriptVariables&)
{
    unsigned requests = 0;
    for (auto it = trace.events.begin(); it != trace.events.end(); ++it) {
        const BenchEvent& request = *it;
        // The exerciser's: a request crossing a link upwards.
        if (request.link == 0 || request.direction != PacketDirection::Upstream || !IsRequest(request))
            continue;
        ++requests;
        for (auto later = std::next(it); later != trace.events.end(); ++later) {
            if (later->link == request.link && later->direction == PacketDirection::Downstream && IsResponse(*later))
                return {false, 1, std::string("The port under test answered a downstream-bound request it received") +
                                      kDiscardNumber + later->text + ". ",
                        kDiscardRequirement};
            // Up another link, or into the host's receive ring.
            if (later->link != request.link && later->direction == PacketDirection::Upstream &&
                later->bytes == request.bytes)
                return {false, 1, std::string("The port under test passed on a downstream-bound request it received") +
                                      kDiscardNumber + later->text + ". ",
                        kDiscardRequirement};
        }
    }
    if (requests == 0)
        return {false, 1, "No downstream-bound request came up into the port under test. "};
    return {true, 0, "The port under test discarded the " + std::to_string(requests) +
                         " downstream-bound requests it received."};
}

const ModelledScript kDownstreamBoundScript{"TD.6.002.vse", &JudgeDownstreamBoundAtDfp};

} // namespace
} // namespace fabric
