// GetReadAccessTimestamps.vse: the times at which the Read Requests and Read
// Responses crossed the link the analyzer unit records, in nanoseconds from
// its recording's time zero, in the order they crossed, in the script
// variables "requestTimestamps" and "responseTimestamps". It extracts; it
// judges nothing. The analyzer software hands each time stamp over as two
// numbers whose sum it is.
#include <string>
#include <vector>

#include "benchsim/analyzer/VerificationScripts.h"

namespace fabric {
namespace {

bool Crossed(const BenchEvent& event, std::string_view kind)
{
    return event.kind == BenchEventKind::Packet && event.link != 0 &&
           event.text.find(": " + std::string(kind) + " [") != std::string::npos;
}

std::string StampList(const TraceContent& trace, std::string_view kind)
{
    std::vector<const BenchEvent*> crossed;
    for (const BenchEvent& event : trace.events)
        if (Crossed(event, kind))
            crossed.push_back(&event);
    return TimestampArrayText(trace, std::move(crossed));
}

ScriptVerdict ReadAccessTimestamps(const TraceContent& trace, const ScriptVariables&)
{
    ScriptVerdict verdict{true, 0, "Time stamps of the read requests and responses on the link."};
    verdict.variables["requestTimestamps"] = StampList(trace, "read request");
    verdict.variables["responseTimestamps"] = StampList(trace, "read response");
    return verdict;
}

const ModelledScript kReadAccessTimestamps{"GetReadAccessTimestamps.vse", &ReadAccessTimestamps};

} // namespace
} // namespace fabric
