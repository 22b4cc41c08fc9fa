// Traces come back from the analyzer computer's files, so the sideband
// records in their events are outside input: any bytes must be read as a
// record or refused, and the background check must judge any trace.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "benchsim/EventLog.h"
#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/SidebandTransaction.h"
#include "ZeroSeparatedEvents.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TraceContent trace;
    trace.events = ZeroSeparatedEvents(data, size, [](std::size_t, BenchEvent& event) {
        event.type = LinkRecordType::Sideband;
        event.text = std::string(fabric::kSidebandEventPrefix) + "fuzzed";
    });
    for (const BenchEvent& event : trace.events)
        if (const auto record = fabric::SidebandRecord::From(event.bytes))
            (void)record->describe("fuzz");
    try {
        (void)VerificationScripts({}).run("runSBBackgroundCheck.vse", trace, {});
    } catch (const std::runtime_error&) {
        // A trace the model leaves unjudged is refused, as the analyzer refuses it.
    }
    return 0;
}
