// The verification scripts that judge the SBTX levels the ports drove on the link, by the end that
// drives them:
// - in a Downstream Port Reset (TD.6.102.vse) and in a host router reset (TD.6.103.vse) the link's
//   downstream-facing port drives SBTX low, and high again once the reset is over. The tests hold a
//   Downstream Port Reset for 10 ms, so the low lasts that long; a host router reset lasts as long as
//   the host router takes, which no record shows;
// - the downstream facing port under test that a reset disconnects drives it low for the whole reset
//   (TD.4.018.vse);
// - a router whose upstream link went down (its partner's lanes disabled, TD.4.007_P2_sbtx.vse) drives
//   it low on its upstream-facing port for tDisconnectTx, and so does the upstream facing port under
//   test each time its link is disconnected, by its partner's SBTX low or by its lane 0 leaving CL0
//   without training again at once (TD.4.017.vse).
// The records' texts name the cause; they only explain.
#include <algorithm>
#include <chrono>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/LaneRecords.h"
#include "benchsim/fabric/ModelValues.h"

namespace fabric {
namespace {

using namespace std::chrono_literals;

// The tests hold the Downstream Port Reset bit this long: the port is in reset, SBTX low, throughout.
constexpr Clock::duration kDownstreamPortResetHeld = 10ms;

struct ResetScript {
    const char* reset; // for the summaries
    const char* lowRequirement;
    const char* highRequirement;
    // How long the reset lasts where the records do not show its end; nothing when it is the router's own.
    std::optional<Clock::duration> held;
};

constexpr ResetScript kDownstreamPortReset{"Downstream Port Reset", "6_9_1", "6_9_2", kDownstreamPortResetHeld};
constexpr ResetScript kHostRouterReset{"host router reset", "6_10_5", "6_10_5", std::nullopt};

const ScriptFinding kNoLevel{"The downstream facing port drove no SBTX level in the trace of the {}. "};
const ScriptFinding kKeptHigh{"{} kept SBTX high in its {}. "};
const ScriptFinding kHighInReset{"{} drove SBTX high again {} us into its {}, which lasts {} us. "};
const ScriptFinding kStayedLow{"SBTX stayed low after the {}. "};
const ScriptFinding kDirectionNotUfp{"The script judges an upstream facing port under test (\"testDirParam\" 3).\n"};
const ScriptFinding kNoUfpLevel{"The port under test drove no SBTX level in the trace: its link never went down.\n"};
const ScriptFinding kUfpKeptHigh{"{} kept SBTX high when its link partner disabled its lanes.\n"};
const ScriptFinding kUfpLowShort{"{} drove SBTX low for less than tDisconnectTx.\n"};
const ScriptFinding kDfpNeverLow{"The downstream facing port under test never drove SBTX low: its reset disconnected "
                                 "nothing on the link.\n"};
const ScriptFinding kDfpHighInReset{"The downstream facing port under test drove SBTX high again {} us into the reset "
                                    "that disconnects it, which lasts {} us.\n"};
const ScriptFinding kNotDisconnected{"The link of the port under test was not disconnected during the recording.\n"};
const ScriptFinding kKeptHighAtDisconnect{"The port under test kept SBTX high when its link was disconnected ({}).\n"};
const ScriptFinding kLowShortAtDisconnect{"The port under test drove SBTX low for less than tDisconnectTx when its link "
                                          "was disconnected.\n"};

long long Microseconds(Clock::duration length)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(length).count();
}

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

// In the order of their times: every low is followed by a high, a high needs the low before it, and
// where the reset lasts a known time the low lasts it too.
ModelVerdict JudgeSbtx(const TraceContent& trace, const ResetScript& script)
{
    const std::vector<const BenchEvent*> levels = SbtxLevelsOf(trace, PacketDirection::Downstream);
    if (levels.empty())
        return ModelVerdict::Failed(kNoLevel(script.reset), 1, script.lowRequirement);
    const BenchEvent* low = nullptr;
    for (const BenchEvent* level : levels) {
        if (level->value == 0) {
            low = level;
            continue;
        }
        if (!low)
            return ModelVerdict::Failed(kKeptHigh(PortOf(*level), script.reset), 1, script.lowRequirement);
        if (script.held && level->when - low->when < *script.held)
            return ModelVerdict::Failed(
                kHighInReset(PortOf(*level), Microseconds(level->when - low->when), script.reset, Microseconds(*script.held)),
                1, script.lowRequirement);
        low = nullptr;
    }
    if (low)
        return ModelVerdict::Failed(kStayedLow(script.reset), 1, script.highRequirement);
    return ModelVerdict("SBTX went low in the " + std::string(script.reset) + " and high after it.");
}

ModelVerdict JudgeDownstreamPortReset(const TraceContent& trace, const ScriptVariables&)
{
    return JudgeSbtx(trace, kDownstreamPortReset);
}

ModelVerdict JudgeHostRouterReset(const TraceContent& trace, const ScriptVariables&)
{
    return JudgeSbtx(trace, kHostRouterReset);
}

// The upstream port under test ("testDirParam" 3) after its partner disabled both lanes: each
// loss of its link drove SBTX low, held for tDisconnectTx before it went high again.
ModelVerdict JudgeDisconnectSbtx(const TraceContent& trace, const ScriptVariables& variables)
{
    if (TestDirection(variables).value_or(2) == 2)
        return ModelVerdict::Failed(kDirectionNotUfp());
    const std::vector<const BenchEvent*> levels = SbtxLevelsOf(trace, PacketDirection::Upstream);
    if (levels.empty())
        return ModelVerdict::Failed(kNoUfpLevel());
    const BenchEvent* low = nullptr;
    for (const BenchEvent* level : levels) {
        if (level->value == 0) {
            low = level;
            continue;
        }
        if (!low)
            return ModelVerdict::Failed(kUfpKeptHigh(PortOf(*level)));
        if (level->when - low->when < model::kDisconnectTx)
            return ModelVerdict::Failed(kUfpLowShort(PortOf(*level)));
        low = nullptr;
    }
    return ModelVerdict("The port under test drove SBTX low for tDisconnectTx when its link went down.\n");
}

// The downstream facing port under test that its reset disconnects drives SBTX low for the whole
// Downstream Port Reset; the rest of the reset is TD.6.102.vse's.
ModelVerdict JudgeDfpDisconnectSbtx(const TraceContent& trace, const ScriptVariables&)
{
    const BenchEvent* low = nullptr;
    bool lowSeen = false;
    for (const BenchEvent* level : SbtxLevelsOf(trace, PacketDirection::Downstream)) {
        if (level->value == 0) {
            low = low ? low : level;
            lowSeen = true;
        } else if (low) {
            if (level->when - low->when < kDownstreamPortResetHeld)
                return ModelVerdict::Failed(
                    kDfpHighInReset(Microseconds(level->when - low->when), Microseconds(kDownstreamPortResetHeld)));
            low = nullptr;
        }
    }
    if (!lowSeen)
        return ModelVerdict::Failed(kDfpNeverLow());
    return ModelVerdict("The port under test drove SBTX low in its reset, disconnecting its link.\n");
}

// What disconnects the upstream facing port's link on the wire, by its time: its partner driving SBTX
// low, or its lane 0 leaving CL0 with no new training at once.
std::map<Clock::time_point, const char*> DisconnectsOf(const TraceContent& trace)
{
    std::set<Clock::time_point> restarts;
    for (const BenchEvent& event : trace.events)
        if (const std::optional<LaneRecord> record = LaneRecordOf(event);
            record && record->kind == LaneRecord::Kind::Phase && record->phase == 1 && record->lane == 0 &&
            record->upstreamEnd)
            restarts.insert(event.when);
    std::map<Clock::time_point, const char*> disconnects;
    for (const BenchEvent& event : trace.events) {
        if (IsSbtx(event) && event.direction == PacketDirection::Downstream && event.value == 0) {
            disconnects[event.when] = "its link partner drove SBTX low";
            continue;
        }
        if (const std::optional<LaneRecord> record = LaneRecordOf(event);
            record && record->kind == LaneRecord::Kind::LeftCl0 && record->lane == 0 && record->upstreamEnd &&
            !restarts.contains(event.when))
            disconnects.try_emplace(event.when, "its lanes left CL0");
    }
    return disconnects;
}

// The upstream facing port under test, each time its link was disconnected: SBTX low after the
// disconnect, before the next, and every low it drove held for tDisconnectTx. A disconnect the wire
// does not show (a training cut short) still shows in the port's own low.
ModelVerdict JudgeUfpDisconnectSbtx(const TraceContent& trace, const ScriptVariables&)
{
    const std::map<Clock::time_point, const char*> disconnects = DisconnectsOf(trace);
    std::vector<const BenchEvent*> lows;
    const std::vector<const BenchEvent*> levels = SbtxLevelsOf(trace, PacketDirection::Upstream);
    for (const BenchEvent* level : levels)
        if (level->value == 0)
            lows.push_back(level);
    if (disconnects.empty() && lows.empty())
        return ModelVerdict::Failed(kNotDisconnected());
    ModelVerdict verdict("The port under test drove SBTX low for tDisconnectTx each time its link was disconnected (" +
                         std::to_string(lows.size()) + " times).\n");
    for (auto disconnect = disconnects.begin(); disconnect != disconnects.end(); ++disconnect) {
        const auto next = std::next(disconnect);
        const bool answered = std::any_of(lows.begin(), lows.end(), [&](const BenchEvent* low) {
            return low->when >= disconnect->first && (next == disconnects.end() || low->when < next->first);
        });
        if (!answered)
            verdict.fail(kKeptHighAtDisconnect(disconnect->second));
    }
    for (const BenchEvent* low : lows) {
        const auto after = std::find(levels.begin(), levels.end(), low);
        const auto high =
            std::find_if(std::next(after), levels.end(), [](const BenchEvent* level) { return level->value != 0; });
        if (high != levels.end() && (*high)->when - low->when < model::kDisconnectTx)
            verdict.fail(kLowShortAtDisconnect());
    }
    return verdict;
}

const ModelledScript kDownstreamPortResetScript{"TD.6.102.vse", &JudgeDownstreamPortReset,
                                                {&kNoLevel, &kKeptHigh, &kHighInReset, &kStayedLow}};
const ModelledScript kDfpDisconnectSbtxScript{"TD.4.018.vse", &JudgeDfpDisconnectSbtx, {&kDfpNeverLow, &kDfpHighInReset}};
const ModelledScript kUfpDisconnectSbtxScript{"TD.4.017.vse", &JudgeUfpDisconnectSbtx,
                                              {&kNotDisconnected, &kKeptHighAtDisconnect, &kLowShortAtDisconnect}};
const ModelledScript kDisconnectSbtxScript{"TD.4.007_P2_sbtx.vse", &JudgeDisconnectSbtx,
                                           {&kDirectionNotUfp, &kNoUfpLevel, &kUfpKeptHigh, &kUfpLowShort}};
// A host router reset lasts as long as the host router takes: the records show no time for it.
const ModelledScript kHostRouterResetScript{"TD.6.103.vse", &JudgeHostRouterReset, {&kNoLevel, &kKeptHigh, &kStayedLow}};

} // namespace
} // namespace fabric
