// The verification scripts that judge the SBTX levels the ports drove on the link, by the end that
// drives them: in a Downstream Port Reset (TD.6.102.vse) and in a host router reset (TD.6.103.vse)
// the link's downstream-facing port drives SBTX low, and high again once the reset is over; a router
// whose upstream link went down (its partner's lanes disabled, TD.4.007_P2_sbtx.vse) drives it low on
// its upstream-facing port for tDisconnectTx. The records' texts name the cause; they only explain.
#include <algorithm>
#include <string>
#include <vector>

#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/ModelValues.h"

namespace fabric {
namespace {

struct ResetScript {
    const char* reset; // for the summaries
    const char* lowRequirement;
    const char* highRequirement;
};

constexpr ResetScript kDownstreamPortReset{"Downstream Port Reset", "6_9_1", "6_9_2"};
constexpr ResetScript kHostRouterReset{"host router reset", "6_10_5", "6_10_5"};

bool IsSbtx(const BenchEvent& event) { return event.kind == BenchEventKind::Signal; }

// The SBTX levels the link's end drove (Downstream: its downstream-facing port), in the order of their times.
std::vector<const BenchEvent*> SbtxLevelsOf(const TraceContent& trace, PacketDirection end)
{
    std::vector<const BenchEvent*> levels;
    for (const BenchEvent& event : trace.events)
        if (IsSbtx(event) && event.direction == end)
            levels.push_back(&event);
    std::stable_sort(levels.begin(), levels.end(),
                     [](const BenchEvent* a, const BenchEvent* b) { return a->when < b->when; });
    return levels;
}

std::string PortOf(const BenchEvent& level)
{
    const std::size_t at = level.text.find(" SBTX");
    return at == std::string::npos ? "Adapter " + std::to_string(level.address) : level.text.substr(0, at);
}

// In the order of their times: every low is followed by a high, and a high needs the low before it.
ScriptVerdict JudgeSbtx(const TraceContent& trace, const ResetScript& script)
{
    const std::vector<const BenchEvent*> levels = SbtxLevelsOf(trace, PacketDirection::Downstream);
    if (levels.empty())
        return {false, 1, "The downstream facing port drove no SBTX level in the trace of the " +
                              std::string(script.reset) + ". ",
                script.lowRequirement};
    bool low = false;
    for (const BenchEvent* level : levels) {
        if (level->value == 0) {
            low = true;
        } else if (!low) {
            return {false, 1, PortOf(*level) + " kept SBTX high in its " + std::string(script.reset) + ". ",
                    script.lowRequirement};
        } else {
            low = false;
        }
    }
    if (low)
        return {false, 1, "SBTX stayed low after the " + std::string(script.reset) + ". ", script.highRequirement};
    return {true, 0, "SBTX went low in the " + std::string(script.reset) + " and high after it."};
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
    const std::vector<const BenchEvent*> levels = SbtxLevelsOf(trace, PacketDirection::Upstream);
    if (levels.empty())
        return {false, 1, "The port under test drove no SBTX level in the trace: its link never went down.\n"};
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
    return {true, 0, "The port under test drove SBTX low for tDisconnectTx when its link went down.\n"};
}

const ModelledScript kDownstreamPortResetScript{"TD.6.102.vse", &JudgeDownstreamPortReset};
const ModelledScript kDisconnectSbtxScript{"TD.4.007_P2_sbtx.vse", &JudgeDisconnectSbtx};
const ModelledScript kHostRouterResetScript{"TD.6.103.vse", &JudgeHostRouterReset};

} // namespace
} // namespace fabric
