// The verification script of the router string test (TD.6.104.vse): the
// router under test answered the Read Request that came with a route string
// longer than its depth with a Read Response addressed to that route string,
// the Topology ID the test passes as "expectedTopologyIDHigh" (bits 55:32) and
// "expectedTopologyIDLow" (bits 31:0).
#include <string>

#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/ControlPacketCodec.h"
#include "benchsim/fabric/Route.h"

namespace fabric {
namespace {

constexpr const char* kRouteRequirement = "6_4_3_2_1";

const ScriptFinding kNoTopologyId{"The script needs expectedTopologyIDHigh and expectedTopologyIDLow. "};
const ScriptFinding kNoReadResponse{"No Read Response in the trace. "};
const ScriptFinding kOtherTopologyId{"No Read Response carries Topology ID {} (the last seen: {}). "};

ModelVerdict JudgeRouterString(const TraceContent& trace, const ScriptVariables& variables)
{
    const std::optional<long long> high = NumericVariable(variables, "expectedTopologyIDHigh");
    const std::optional<long long> low = NumericVariable(variables, "expectedTopologyIDLow");
    if (!high || !low)
        return ModelVerdict::Failed(kNoTopologyId());
    const Route expected = Route::FromValue(static_cast<std::uint64_t>(*high) << 32 | static_cast<std::uint32_t>(*low));
    std::string seen;
    for (const BenchEvent& event : trace.events) {
        if (ControlKindOf(event) != ControlKind::ReadResponse || event.bytes.size() < kRouteBytes)
            continue;
        const Route route = Route::FromBytes(std::span<const std::uint8_t, kRouteBytes>(event.bytes.data(), kRouteBytes));
        if (route == expected)
            return ModelVerdict("The Read Response carries Topology ID " + expected.text() + ".");
        seen = route.text();
    }
    if (seen.empty())
        return ModelVerdict::Failed(kNoReadResponse(), 1, kRouteRequirement);
    return ModelVerdict::Failed(kOtherTopologyId(expected.text(), seen), 1, kRouteRequirement);
}

const ModelledScript kRouterStringScript{"TD.6.104.vse", &JudgeRouterString,
                                            {&kNoTopologyId, &kNoReadResponse, &kOtherTopologyId}};

} // namespace
} // namespace fabric
