// Traces come back from the analyzer computer's files, so the runs of link
// records in their events (credit records, time sync packets, stated traffic) are outside
// input: any bytes must be read as a run or refused, and a trace of any
// events must count its packets.
#include <cstddef>
#include <cstdint>
#include <string>

#include "benchsim/EventLog.h"
#include "benchsim/analyzer/AnalyzerTrace.h"
#include "benchsim/fabric/CreditFlow.h"
#include "benchsim/fabric/RecordRuns.h"
#include "benchsim/fabric/StatedLinkTraffic.h"
#include "benchsim/fabric/TimeSyncRecords.h"
#include "ZeroSeparatedEvents.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const LinkRecordType kTypes[] = {LinkRecordType::TimeSync, LinkRecordType::Credit,
                                            LinkRecordType::StatedTraffic, LinkRecordType::Control};
    TraceContent trace;
    trace.events = ZeroSeparatedEvents(data, size, [](std::size_t place, BenchEvent& event) {
        event.type = kTypes[place % std::size(kTypes)];
        event.text = "fuzzed";
    });
    for (const BenchEvent& event : trace.events) {
        (void)fabric::DecodeTimeSyncRun(event);
        (void)fabric::DecodeCreditRun(event);
        (void)fabric::DecodeStatedTraffic(event);
        (void)fabric::ReadRun(event.bytes);
    }
    (void)trace.packets();
    return 0;
}
