// Traces come back from the analyzer computer's files, so the runs of link
// records in their events (credit records, time sync packets) are outside
// input: any bytes must be read as a run or refused, and a trace of any
// events must count its packets.
#include <cstddef>
#include <cstdint>
#include <string>

#include "benchsim/EventLog.h"
#include "benchsim/analyzer/AnalyzerTrace.h"
#include "benchsim/fabric/CreditFlow.h"
#include "benchsim/fabric/RecordRuns.h"
#include "benchsim/fabric/TimeSyncRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string kTexts[] = {std::string(fabric::kTimeSyncEventPrefix) + "fuzzed", "credit grant fuzzed",
                                         "credit sync fuzzed", "fuzzed"};
    TraceContent trace;
    // Each zero byte ends one event's bytes; the text goes round the kinds of record.
    std::size_t start = 0;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i < size && data[i] != 0)
            continue;
        BenchEvent event;
        event.kind = BenchEventKind::Packet;
        event.text = kTexts[trace.events.size() % std::size(kTexts)];
        event.bytes.assign(data + start, data + i);
        (void)fabric::DecodeTimeSyncRun(event);
        (void)fabric::DecodeCreditRun(event);
        (void)fabric::ReadRun(event.bytes);
        trace.events.push_back(std::move(event));
        start = i + 1;
    }
    (void)trace.packets();
    return 0;
}
