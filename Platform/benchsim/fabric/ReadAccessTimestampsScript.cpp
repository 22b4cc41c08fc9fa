// GetReadAccessTimestamps.vse: the times at which the Read Requests and Read
// Responses crossed the link the analyzer unit records, in nanoseconds from
// its recording's time zero, in the order they crossed, in the script
// variables "requestTimestamps" and "responseTimestamps". It extracts; it
// judges nothing. The analyzer software hands each time stamp over as two
// numbers whose sum it is.
#include <string>
#include <vector>

#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/ControlPacketCodec.h"

namespace fabric {
namespace {

std::string StampList(const TraceContent& trace, ControlKind kind)
{
    std::vector<const BenchEvent*> crossed;
    for (const BenchEvent& event : trace.events)
        if (ControlKindOf(event) == kind)
            crossed.push_back(&event);
    return TimestampArrayText(trace, std::move(crossed));
}

ModelVerdict ReadAccessTimestamps(const TraceContent& trace, const ScriptVariables&)
{
    ModelVerdict verdict("Time stamps of the read requests and responses on the link.");
    verdict.variables["requestTimestamps"] = StampList(trace, ControlKind::ReadRequest);
    verdict.variables["responseTimestamps"] = StampList(trace, ControlKind::ReadResponse);
    return verdict;
}

const ModelledScript kReadAccessTimestamps{"GetReadAccessTimestamps.vse", &ReadAccessTimestamps, {}};

} // namespace
} // namespace fabric
