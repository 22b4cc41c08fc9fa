#pragma once
// What a trace holds: the bench events of the recording, which is what the analyzer saw on
// its link. Saved traces are JSON files of the analyzer computer and open again as traces.
#include <cstdint>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "benchsim/EventLog.h"

struct TraceContent {
    std::vector<BenchEvent> events;

    std::uint64_t packets() const;
    // The USB3 traffic tunnelled through the link: the packets whose event text starts
    // with "USB3", as the tunnelling models write them.
    TraceContent tunneledUsb3() const;
};

std::string TraceFileText(const TraceContent& trace, std::string_view complianceVersion);
// AnalyzerError naming the path when the text is not a trace file.
TraceContent ReadTraceFile(std::string_view text, const std::string& path);

// What a verification script judged, with the texts the test reads back.
struct ScriptVerdict {
    // Brace lists may leave out the last texts.
    ScriptVerdict(bool passed = true, unsigned failed = 0, std::string text = {}, std::string broken = {})
        : pass(passed), failures(failed), summary(std::move(text)), requirement(std::move(broken))
    {
    }

    bool pass;
    unsigned failures;
    std::string summary;
    // The requirement the failure breaks, as the scripts name it ("5_1_2_1_1"); empty for none.
    std::string requirement;
};
