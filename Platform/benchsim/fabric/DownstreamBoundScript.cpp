// The verification script of the DFP downstream-bound control packet test
// (TD.6.002.vse): the Read and Write Requests the exerciser sent up into the
// port under test, before and after the router under test was enumerated,
// are downstream-bound packets going the wrong way, which a router discards:
// none is answered back down the exerciser's link. What the router might pass
// on goes up another link, which a trace of this one does not hold.
#include <iterator>
#include <string>

#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/ControlPacketCodec.h"

namespace fabric {
namespace {

// Its result name; its finding gives the number too, as the exerciser's tests log the summary alone.
constexpr const char* kDiscardRequirement = "6_4_4_2";
const ScriptFinding kDownstreamBoundAnswered{"The port under test answered a downstream-bound request it received (6.4.4.2): {}. "};
const ScriptFinding kNoDownstreamBoundRequest{"No downstream-bound request came up into the port under test. "};

bool IsRequest(const BenchEvent& event)
{
    const std::optional<ControlKind> kind = ControlKindOf(event);
    return kind == ControlKind::ReadRequest || kind == ControlKind::WriteRequest;
}

bool IsResponse(const BenchEvent& event)
{
    const std::optional<ControlKind> kind = ControlKindOf(event);
    return kind == ControlKind::ReadResponse || kind == ControlKind::WriteResponse;
}

ModelVerdict JudgeDownstreamBoundAtDfp(const TraceContent& trace, const ScriptVariables&)
{
    unsigned requests = 0;
    for (auto it = trace.events.begin(); it != trace.events.end(); ++it) {
        const BenchEvent& request = *it;
        // The exerciser's: a request crossing the link upwards.
        if (request.direction != PacketDirection::Upstream || !IsRequest(request))
            continue;
        ++requests;
        for (auto later = std::next(it); later != trace.events.end(); ++later)
            if (later->direction == PacketDirection::Downstream && IsResponse(*later))
                return ModelVerdict::Failed(kDownstreamBoundAnswered(later->text), 1, kDiscardRequirement);
    }
    if (requests == 0)
        return ModelVerdict::Failed(kNoDownstreamBoundRequest());
    return ModelVerdict("The port under test discarded the " + std::to_string(requests) +
                        " downstream-bound requests it received.");
}

const ModelledScript kDownstreamBoundScript{"TD.6.002.vse", &JudgeDownstreamBoundAtDfp, {&kDownstreamBoundAnswered, &kNoDownstreamBoundRequest}};

} // namespace
} // namespace fabric
