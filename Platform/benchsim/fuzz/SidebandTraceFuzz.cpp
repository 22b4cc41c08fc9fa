// Traces come back from the analyzer computer's files, so the sideband
// records in their events are outside input: any bytes must be read as a
// record or refused, and the background check must judge any trace.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "benchsim/EventLog.h"
#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/SidebandTransaction.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TraceContent trace;
    // Each zero byte ends one event's bytes.
    std::size_t start = 0;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i < size && data[i] != 0)
            continue;
        BenchEvent event;
        event.kind = BenchEventKind::Packet;
        event.text = std::string(fabric::kSidebandEventPrefix) + "fuzzed";
        event.bytes.assign(data + start, data + i);
        if (const auto record = fabric::SidebandRecord::From(event.bytes))
            (void)record->describe("fuzz");
        trace.events.push_back(std::move(event));
        start = i + 1;
    }
    try {
        (void)VerificationScripts({}).run("runSBBackgroundCheck.vse", trace, {});
    } catch (const std::runtime_error&) {
        // A trace the model leaves unjudged is refused, as the analyzer refuses it.
    }
    return 0;
}
