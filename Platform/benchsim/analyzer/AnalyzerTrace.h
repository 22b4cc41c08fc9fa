#pragma once
// What a trace holds: the bench events of the recording, which is what the analyzer saw on
// its link. Saved traces are JSON files of the analyzer computer and open again as traces.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "benchsim/EventLog.h"

struct TraceContent {
    // In the order of their times, as a real analyzer's capture lists them (see InTimeOrder).
    std::vector<BenchEvent> events;
    // Time zero of the analyzer's time stamps: the start of its recording, shared by the units
    // that record together.
    Clock::time_point origin{};

    // The packets it holds: a run of alike records counts as many as it stands for.
    std::uint64_t packets() const;
    // The USB3 traffic tunnelled through the link: its tunnelled USB 3.2 link packets.
    TraceContent tunneledUsb3() const;
};

// The records of a link as a unit captures them: in the order of their times, those of one instant
// in the order they were logged. Models log a record when they know of it, which may be before or
// after records that cross the link earlier (a training's phases, a level driven ahead).
std::vector<BenchEvent> InTimeOrder(std::vector<BenchEvent> records);

// Where a record stands in a capture: its time, then, among the records of one instant, the order
// they were logged in. A script that asks what came before or after a record asks by this.
struct CapturePlace {
    Clock::time_point when{};
    std::uint64_t sequence = 0;
    auto operator<=>(const CapturePlace&) const = default;
};
inline CapturePlace PlaceOf(const BenchEvent& event) { return {event.when, event.sequence}; }

std::string TraceFileText(const TraceContent& trace, std::string_view complianceVersion);
// AnalyzerError naming the path when the text is not a trace file.
TraceContent ReadTraceFile(std::string_view text, const std::string& path);

// Script variables by name: those a test sets before a run, and those a script sets beside its
// verdict, which the test reads back after the run (GetScriptVar).
using ScriptVariables = std::map<std::string, std::string>;

// What a verification script judged, with the texts the test reads back.
struct ScriptVerdict {
    // Brace lists may leave out the last texts.
    ScriptVerdict(bool passed = true, unsigned failed = 0, std::string text = {}, std::string broken = {},
                  ScriptVariables set = {})
        : pass(passed), failures(failed), summary(std::move(text)), requirement(std::move(broken)),
          variables(std::move(set))
    {
    }

    bool pass;
    unsigned failures;
    std::string summary;
    // The requirement the failure breaks, as the scripts name it ("5_1_2_1_1"); empty for none.
    std::string requirement;
    // The variables the script sets beside its verdict.
    ScriptVariables variables;
};
