// The verification scripts that judge the SBTX levels the ports logged, by
// what caused them: in a Downstream Port Reset (TD.6.102.vse) and in a host
// router reset (TD.6.103.vse) the port drives SBTX low, and high again once
// the reset is over; a router whose upstream link went down (its partner's
// lanes disabled, TD.4.007_P2_sbtx.vse) drives it low on that port for
// tDisconnectTx.
#include <algorithm>
#include <map>
#include <string>
#include <string_view>

#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/ModelValues.h"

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

using SbtxLevels = std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<const BenchEvent*>>;

// The levels of each port (its link and adapter) for the cause, in the order of their times.
SbtxLevels SbtxLevelsOf(const TraceContent& trace, std::string_view cause)
{
    SbtxLevels ports;
    for (const BenchEvent& event : trace.events)
        if (IsSbtx(event, cause))
            ports[{event.link, event.address}].push_back(&event);
    for (auto& [port, levels] : ports)
        std::stable_sort(levels.begin(), levels.end(),
                         [](const BenchEvent* a, const BenchEvent* b) { return a->when < b->when; });
    return ports;
}

std::string PortOf(const BenchEvent& level) { return level.text.substr(0, level.text.find(" SBTX")); }

// Per port, in the order of its times: every low is followed by a high, and a
// high needs the low before it.
ScriptVerdict JudgeSbtx(const TraceContent& trace, const ResetScript& script)
{
    SbtxLevels ports = SbtxLevelsOf(trace, script.cause);
    if (ports.empty())
        return {false, 1, "No port drove SBTX in a " + std::string(script.cause) + " in the trace. ",
                script.lowRequirement};
    for (auto& [port, levels] : ports) {
        bool low = false;
        for (const BenchEvent* level : levels) {
            if (level->value == 0) {
                low = true;
            } else if (!low) {
                return {false, 1, PortOf(*level) + " kept SBTX high in its " + std::string(script.cause) + ". ",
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

// The upstream port under test ("testDirParam" 3) after its partner disabled both lanes: each
// loss of its link drove SBTX low, held for tDisconnectTx before it went high again.
ScriptVerdict JudgeDisconnectSbtx(const TraceContent& trace, const ScriptVariables& variables)
{
    if (TestDirection(variables).value_or(2) == 2)
        return {false, 1, "The script judges an upstream facing port under test (\"testDirParam\" 3).\n"};
    const SbtxLevels ports = SbtxLevelsOf(trace, kUpstreamLinkLost);
    if (ports.empty())
        return {false, 1, "The port under test's link never went down in the trace: no SBTX to judge.\n"};
    for (const auto& [port, levels] : ports) {
        const BenchEvent* low = nullptr;
        for (const BenchEvent* level : levels) {
            if (level->value == 0) {
                low = level;
                continue;
            }
            if (!low)
                return {false, 1, PortOf(*level) + " kept SBTX high when its link partner disabled its lanes.\n"};
            if (level->when - low->when < model::kDisconnectTx)
                return {false, 1, PortOf(*level) + " drove SBTX low for less than tDisconnectTx.\n"};
            low = nullptr;
        }
    }
    return {true, 0, "The port under test drove SBTX low for tDisconnectTx when its link went down.\n"};
}

const ModelledScript kDownstreamPortResetScript{"TD.6.102.vse", &JudgeDownstreamPortReset};
const ModelledScript kDisconnectSbtxScript{"TD.4.007_P2_sbtx.vse", &JudgeDisconnectSbtx};
const ModelledScript kHostRouterResetScript{"TD.6.103.vse", &JudgeHostRouterReset};

} // namespace
} // namespace fabric
