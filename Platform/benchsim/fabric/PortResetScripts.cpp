// The verification scripts that judge the SBTX levels the ports drove on the link, by the end that
// drives them:
// - in a Downstream Port Reset (TD.6.102.vse) and in a host router reset (TD.6.103.vse) the link's
//   downstream-facing port drives SBTX low, and high again once the reset is over. Each reset starts
//   with the write that sets its bit, where the port's lanes leave CL0: SBTX is low from there. A
//   Downstream Port Reset lasts the 10 ms the tests hold the bit; a host router reset as long as the
//   host router takes, up to its own end, where its port drives SBTX high and trains again (a port in
//   reset trains nothing);
// - the downstream facing port under test that a reset disconnects drives it low for the whole reset
//   (TD.4.018.vse), likewise from the reset's start;
// - a router whose upstream link went down (its partner's lanes disabled, TD.4.007_P2_sbtx.vse) drives
//   it low on its upstream-facing port for tDisconnectTx, from where the link went down, and so does
//   the upstream facing port under test each time its link is disconnected, by its partner's SBTX low
//   or by its lane 0 leaving CL0 without training again at once (TD.4.017.vse).
// The records' texts name the cause; they only explain.
#include <algorithm>
#include <chrono>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/LaneRecords.h"
#include "benchsim/fabric/ModelValues.h"

namespace fabric {
namespace {

using namespace std::chrono_literals;

// The tests hold the Downstream Port Reset bit this long: the port is in reset, SBTX low, throughout.
constexpr Clock::duration kDownstreamPortResetHeld = 10ms;
// A port leaves a host router reset by driving SBTX high, and its lane initialisation begins as its
// link partner sees the line high: a high this far ahead of the port's first training record is the
// reset's end. The definitions at hand give that moment no value; a high further ahead came while
// the host router was still in reset.
constexpr Clock::duration kHighAheadOfTraining = 100us;

struct ResetScript {
    const char* reset; // for the summaries
    const char* lowRequirement;
    const char* highRequirement;
};

constexpr ResetScript kDownstreamPortReset{"Downstream Port Reset", "6_9_1", "6_9_2"};
constexpr ResetScript kHostRouterReset{"host router reset", "6_10_5", "6_10_5"};

const ScriptFinding kNoLevel{"The downstream facing port drove no SBTX level in the trace of the {}. "};
const ScriptFinding kKeptHigh{"{} kept SBTX high in its {}. "};
const ScriptFinding kLowLate{"{} drove SBTX low only {} us into its {}, whose start its lanes leaving CL0 show. "};
const ScriptFinding kHighInReset{"{} drove SBTX high again {} us into its {}, which lasts {} us. "};
const ScriptFinding kStayedLow{"SBTX stayed low after the {}. "};
const ScriptFinding kDirectionNotUfp{"The script judges an upstream facing port under test (\"testDirParam\" 3).\n"};
const ScriptFinding kNoUfpLevel{"The port under test drove no SBTX level in the trace: its link never went down.\n"};
const ScriptFinding kUfpKeptHigh{"{} kept SBTX high when its link partner disabled its lanes.\n"};
const ScriptFinding kUfpLowShort{"{} drove SBTX low for less than tDisconnectTx.\n"};
const ScriptFinding kUfpLowLate{"{} drove SBTX low only {} us after its link went down.\n"};
const ScriptFinding kDfpNeverLow{"The downstream facing port under test never drove SBTX low: its reset disconnected "
                                 "nothing on the link.\n"};
const ScriptFinding kDfpLowLate{"The downstream facing port under test drove SBTX low only {} us into the reset that "
                                "disconnects it, whose start its lanes leaving CL0 show.\n"};
const ScriptFinding kDfpHighInReset{"The downstream facing port under test drove SBTX high again {} us into the reset "
                                    "that disconnects it, which lasts {} us.\n"};
const ScriptFinding kNotDisconnected{"The link of the port under test was not disconnected during the recording.\n"};
const ScriptFinding kKeptHighAtDisconnect{"The port under test kept SBTX high when its link was disconnected ({}).\n"};
const ScriptFinding kLowLateAtDisconnect{"The port under test drove SBTX low only {} us after its link was disconnected "
                                         "({}).\n"};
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

// In the order of their times: every low is followed by a high, and a high needs the low before it.
ModelVerdict JudgeSbtxOrder(const std::vector<const BenchEvent*>& levels, const ResetScript& script)
{
    if (levels.empty())
        return ModelVerdict::Failed(kNoLevel(script.reset), 1, script.lowRequirement);
    bool low = false;
    for (const BenchEvent* level : levels) {
        if (level->value != 0 && !low)
            return ModelVerdict::Failed(kKeptHigh(PortOf(*level), script.reset), 1, script.lowRequirement);
        low = level->value == 0;
    }
    if (low)
        return ModelVerdict::Failed(kStayedLow(script.reset), 1, script.highRequirement);
    return ModelVerdict("SBTX went low in the " + std::string(script.reset) + " and high after it.");
}

// One end's lane 0 records (`upstreamEnd`: the upstream-facing port's), in the order of their times.
using Lane0Records = std::vector<std::pair<Clock::time_point, LaneRecord::Kind>>;

Lane0Records Lane0RecordsOf(const TraceContent& trace, bool upstreamEnd)
{
    Lane0Records records;
    for (const BenchEvent& event : trace.events)
        if (const std::optional<LaneRecord> record = LaneRecordOf(event);
            record && record->lane == 0 && record->upstreamEnd == upstreamEnd)
            records.emplace_back(event.when, record->kind);
    std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return records;
}

// Since when the end's link has been down at `when`: where its lane 0 left CL0 and did nothing more
// up to then; nothing when its lanes trained or stayed in CL0.
std::optional<Clock::time_point> DownSince(const Lane0Records& records, Clock::time_point when)
{
    const auto after = std::upper_bound(records.begin(), records.end(), when,
                                        [](Clock::time_point at, const auto& record) { return at < record.first; });
    if (after == records.begin() || std::prev(after)->second != LaneRecord::Kind::LeftCl0)
        return std::nullopt;
    return std::prev(after)->first;
}

// A reset (Downstream Port Reset, host router reset) as the downstream-facing port's SBTX shows it: the level that took the line
// low, the high that ended the low (null where none did), and the reset's start. The write of the
// reset bit crosses no recorded link; the link shows it where the port's lane 0 left CL0 and did
// nothing more until the low. Where the lanes were not in CL0, the low is the only start the
// records show.
struct ResetLow {
    const BenchEvent* low = nullptr;
    const BenchEvent* high = nullptr;
    Clock::time_point start{};
};

std::vector<ResetLow> ResetLowsOf(const TraceContent& trace, const std::vector<const BenchEvent*>& levels)
{
    const Lane0Records lane0 = Lane0RecordsOf(trace, false);
    std::vector<ResetLow> resets;
    bool low = false;
    for (const BenchEvent* level : levels) {
        if (level->value != 0) {
            if (low)
                resets.back().high = level;
            low = false;
            continue;
        }
        if (low)
            continue;
        low = true;
        resets.push_back({level, nullptr, DownSince(lane0, level->when).value_or(level->when)});
    }
    return resets;
}

// Where a reset's SBTX low missed the time it is held for: the low came after the reset's start
// (`late`), or the high before the reset's time was over; how far into the reset it came.
struct MissedTime {
    bool late;
    Clock::duration into;
};

std::optional<MissedTime> MissedTimeOf(const ResetLow& reset)
{
    if (reset.low->when > reset.start)
        return MissedTime{true, reset.low->when - reset.start};
    if (reset.high && reset.high->when - reset.start < kDownstreamPortResetHeld)
        return MissedTime{false, reset.high->when - reset.start};
    return std::nullopt;
}

ModelVerdict JudgeDownstreamPortReset(const TraceContent& trace, const ScriptVariables&)
{
    const std::vector<const BenchEvent*> levels = SbtxLevelsOf(trace, PacketDirection::Downstream);
    ModelVerdict verdict = JudgeSbtxOrder(levels, kDownstreamPortReset);
    if (!verdict.passed())
        return verdict;
    for (const ResetLow& reset : ResetLowsOf(trace, levels)) {
        const std::optional<MissedTime> missed = MissedTimeOf(reset);
        if (!missed)
            continue;
        const long long into = Microseconds(missed->into);
        return ModelVerdict::Failed(
            missed->late ? kLowLate(PortOf(*reset.low), into, kDownstreamPortReset.reset)
                         : kHighInReset(PortOf(*reset.high), into, kDownstreamPortReset.reset,
                                        Microseconds(kDownstreamPortResetHeld)),
            1, kDownstreamPortReset.lowRequirement);
    }
    return verdict;
}

// Where the link trains again after `from`: the first lane initialisation of the downstream-facing
// port's lane 0 after it; nothing when the recording holds none.
std::optional<Clock::time_point> NextTrainingOf(const Lane0Records& records, Clock::time_point from)
{
    const auto training = std::find_if(records.begin(), records.end(), [&](const auto& record) {
        return record.first > from && record.second == LaneRecord::Kind::Phase;
    });
    return training == records.end() ? std::nullopt : std::optional(training->first);
}

// A host router reset's SBTX low holds from the reset's start, where the port's lanes leave CL0, to
// the host router's end of it, where its port drives the line high and trains again: a high further
// ahead of that training than the moment between the two came while the host router was in reset.
ModelVerdict JudgeHostRouterReset(const TraceContent& trace, const ScriptVariables&)
{
    const std::vector<const BenchEvent*> levels = SbtxLevelsOf(trace, PacketDirection::Downstream);
    ModelVerdict verdict = JudgeSbtxOrder(levels, kHostRouterReset);
    if (!verdict.passed())
        return verdict;
    const Lane0Records lane0 = Lane0RecordsOf(trace, false);
    for (const ResetLow& reset : ResetLowsOf(trace, levels)) {
        if (reset.low->when > reset.start)
            return ModelVerdict::Failed(kLowLate(PortOf(*reset.low), Microseconds(reset.low->when - reset.start),
                                                 kHostRouterReset.reset),
                                        1, kHostRouterReset.lowRequirement);
        const std::optional<Clock::time_point> end = NextTrainingOf(lane0, reset.start);
        if (reset.high && end && reset.high->when + kHighAheadOfTraining < *end)
            return ModelVerdict::Failed(kHighInReset(PortOf(*reset.high), Microseconds(reset.high->when - reset.start),
                                                     kHostRouterReset.reset, Microseconds(*end - reset.start)),
                                        1, kHostRouterReset.highRequirement);
    }
    return verdict;
}

// What disconnects the upstream facing port's link on the wire, by its time: its partner driving SBTX
// low, or its lane 0 leaving CL0 with no new training of the link at once (either end's lane 0 from
// phase 1: a port that leaves phase 1 out still trains with its partner).
std::map<Clock::time_point, const char*> DisconnectsOf(const TraceContent& trace)
{
    std::set<Clock::time_point> restarts;
    for (const BenchEvent& event : trace.events)
        if (const std::optional<LaneRecord> record = LaneRecordOf(event);
            record && record->kind == LaneRecord::Kind::Phase && record->phase == 1 && record->lane == 0)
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

// Where the disconnect a low of the port starts with lies: the last one at or before the low and after
// `since` (the port's high before it); nothing where the trace shows none.
std::optional<Clock::time_point> DisconnectBefore(const std::map<Clock::time_point, const char*>& disconnects,
                                                  Clock::time_point low, std::optional<Clock::time_point> since)
{
    const auto after = disconnects.upper_bound(low);
    if (after == disconnects.begin() || (since && std::prev(after)->first <= *since))
        return std::nullopt;
    return std::prev(after)->first;
}

// The upstream port under test ("testDirParam" 3) after its partner disabled both lanes: each
// loss of its link drove SBTX low from where the link went down (its lanes leaving CL0), held for
// tDisconnectTx before it went high again.
ModelVerdict JudgeDisconnectSbtx(const TraceContent& trace, const ScriptVariables& variables)
{
    if (TestDirection(variables).value_or(2) == 2)
        return ModelVerdict::Failed(kDirectionNotUfp());
    const std::vector<const BenchEvent*> levels = SbtxLevelsOf(trace, PacketDirection::Upstream);
    if (levels.empty())
        return ModelVerdict::Failed(kNoUfpLevel());
    const std::map<Clock::time_point, const char*> disconnects = DisconnectsOf(trace);
    const BenchEvent* low = nullptr;
    std::optional<Clock::time_point> lastHigh;
    for (const BenchEvent* level : levels) {
        if (level->value == 0) {
            const std::optional<Clock::time_point> down =
                low ? std::nullopt : DisconnectBefore(disconnects, level->when, lastHigh);
            if (down && level->when > *down)
                return ModelVerdict::Failed(kUfpLowLate(PortOf(*level), Microseconds(level->when - *down)));
            low = level;
            continue;
        }
        lastHigh = level->when;
        if (!low)
            return ModelVerdict::Failed(kUfpKeptHigh(PortOf(*level)));
        if (level->when - low->when < model::kDisconnectTx)
            return ModelVerdict::Failed(kUfpLowShort(PortOf(*level)));
        low = nullptr;
    }
    return ModelVerdict("The port under test drove SBTX low for tDisconnectTx when its link went down.\n");
}

// The downstream facing port under test that its reset disconnects drives SBTX low for the whole
// Downstream Port Reset, from its start; the rest of the reset is TD.6.102.vse's.
ModelVerdict JudgeDfpDisconnectSbtx(const TraceContent& trace, const ScriptVariables&)
{
    const std::vector<ResetLow> resets = ResetLowsOf(trace, SbtxLevelsOf(trace, PacketDirection::Downstream));
    if (resets.empty())
        return ModelVerdict::Failed(kDfpNeverLow());
    for (const ResetLow& reset : resets)
        if (const std::optional<MissedTime> missed = MissedTimeOf(reset))
            return ModelVerdict::Failed(missed->late ? kDfpLowLate(Microseconds(missed->into))
                                                     : kDfpHighInReset(Microseconds(missed->into),
                                                                       Microseconds(kDownstreamPortResetHeld)));
    return ModelVerdict("The port under test drove SBTX low in its reset, disconnecting its link.\n");
}

// The upstream facing port under test, each time its link was disconnected: SBTX low from the
// disconnect (or low already: a disconnect the wire shows while the port still holds its line low for
// the one before), and every low it drove held for tDisconnectTx. A disconnect the wire does not show
// (a training cut short) still shows in the port's own low.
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
        const auto after = std::upper_bound(levels.begin(), levels.end(), disconnect->first,
                                            [](Clock::time_point at, const BenchEvent* level) { return at < level->when; });
        const bool lowAlready = after != levels.begin() && (*std::prev(after))->value == 0;
        if (lowAlready)
            continue;
        const auto answer = std::find_if(lows.begin(), lows.end(), [&](const BenchEvent* low) {
            return low->when >= disconnect->first && (next == disconnects.end() || low->when < next->first);
        });
        if (answer == lows.end())
            verdict.fail(kKeptHighAtDisconnect(disconnect->second));
        else
            verdict.fail(kLowLateAtDisconnect(Microseconds((*answer)->when - disconnect->first), disconnect->second));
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
                                                {&kNoLevel, &kKeptHigh, &kLowLate, &kHighInReset, &kStayedLow}};
const ModelledScript kDfpDisconnectSbtxScript{"TD.4.018.vse", &JudgeDfpDisconnectSbtx,
                                              {&kDfpNeverLow, &kDfpLowLate, &kDfpHighInReset}};
const ModelledScript kUfpDisconnectSbtxScript{"TD.4.017.vse", &JudgeUfpDisconnectSbtx,
                                              {&kNotDisconnected, &kKeptHighAtDisconnect, &kLowLateAtDisconnect,
                                               &kLowShortAtDisconnect}};
const ModelledScript kDisconnectSbtxScript{"TD.4.007_P2_sbtx.vse", &JudgeDisconnectSbtx,
                                           {&kDirectionNotUfp, &kNoUfpLevel, &kUfpKeptHigh, &kUfpLowLate, &kUfpLowShort}};
const ModelledScript kHostRouterResetScript{"TD.6.103.vse", &JudgeHostRouterReset,
                                            {&kNoLevel, &kKeptHigh, &kLowLate, &kHighInReset, &kStayedLow}};

} // namespace
} // namespace fabric
