// The verification scripts of the port resets: in a Downstream Port Reset
// (TD.6.102.vse) and in a host router reset (TD.6.103.vse) the port drives
// SBTX low, and high again once the reset is over. They judge the SBTX levels
// the ports logged, by the reset that caused them.
#include <algorithm>
#include <map>
#include <string>
#include <string_view>

#include "benchsim/analyzer/VerificationScripts.h"

namespace fabric {
namespace {

struct ResetScript {
    std::string_view cause; // as the SBTX events name it
    const char* lowRequirement;
    const char* highRequirement;
};

constexpr ResetScript kDownstreamPortReset{"Downstream Port Reset", "6_9_1", "6_9_2"};
constexpr ResetScript kHostRouterReset{"host router reset", "6_10_5", "6_10_5"};

bool IsSbtx(const BenchEvent& event, std::string_view cause)
{
    return event.kind == BenchEventKind::Signal && event.text.find(" SBTX ") != std::string::npos &&
           event.text.ends_with(cause);
}

// Per port, in the order of its times: every low is followed by a high, and a
// high needs the low before it.
ScriptVerdict JudgeSbtx(const TraceContent& trace, const ResetScript& script)
{
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<const BenchEvent*>> ports;
    for (const BenchEvent& event : trace.events)
        if (IsSbtx(event, script.cause))
            ports[{event.link, event.address}].push_back(&event);
    if (ports.empty())
        return {false, 1, "No port drove SBTX in a " + std::string(script.cause) + " in the trace. ",
                script.lowRequirement};
    for (auto& [port, levels] : ports) {
        std::stable_sort(levels.begin(), levels.end(),
                         [](const BenchEvent* a, const BenchEvent* b) { return a->when < b->when; });
        bool low = false;
        for (const BenchEvent* level : levels) {
            if (level->value == 0) {
                low = true;
            } else if (!low) {
                return {false, 1, level->text.substr(0, level->text.find(" SBTX")) + " kept SBTX high in its " +
                                      std::string(script.cause) + ". ",
                        script.lowRequirement};
            } else {
                low = false;
            }
        }
        if (low)
            return {false, 1, "SBTX stayed low after the " + std::string(script.cause) + ". ", script.highRequirement};
    }
    return {true, 0, "SBTX went low in the " + std::string(script.cause) + " and high after it."};
}

ScriptVerdict JudgeDownstreamPortReset(const TraceContent& trace, const ScriptVariables&)
{
    return JudgeSbtx(trace, kDownstreamPortReset);
}

ScriptVerdict JudgeHostRouterReset(const TraceContent& trace, const ScriptVariables&)
{
    return JudgeSbtx(trace, kHostRouterReset);
}

const ModelledScript kDownstreamPortResetScript{"TD.6.102.vse", &JudgeDownstreamPortReset};
const ModelledScript kHostRouterResetScript{"TD.6.103.vse", &JudgeHostRouterReset};

} // namespace
} // namespace fabric
