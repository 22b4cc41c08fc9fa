// Traces come back from the analyzer computer's files, so the link records in their events (runs
// of credit records, time sync packets and stated traffic; damaged credit records, control packets
// and their headers, lane, low-power, end-to-end and PCIe tunnel records) are outside input: any
// bytes must be read as a record or refused, and a trace of any events must count its packets;
// the time sync handshake scripts must judge a trace of any runs.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "benchsim/EventLog.h"
#include "benchsim/analyzer/AnalyzerTrace.h"
#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/CreditFlow.h"
#include "benchsim/fabric/RecordRuns.h"
#include "benchsim/fabric/StatedLinkTraffic.h"
#include "benchsim/fabric/ClxRecords.h"
#include "benchsim/fabric/ControlPacketCodec.h"
#include "benchsim/fabric/ControlPacketEngine.h"
#include "benchsim/fabric/LaneRecords.h"
#include "benchsim/fabric/TimeSyncRecords.h"
#include "benchsim/hostif/E2eRecords.h"
#include "benchsim/pci/PcieTunnelRecords.h"
#include "ZeroSeparatedEvents.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const LinkRecordType kTypes[] = {LinkRecordType::TimeSync, LinkRecordType::Credit,
                                            LinkRecordType::StatedTraffic, LinkRecordType::Control,
                                            LinkRecordType::Lane, LinkRecordType::LowPower,
                                            LinkRecordType::E2e, LinkRecordType::Pcie};
    TraceContent trace;
    trace.events = ZeroSeparatedEvents(data, size, [](std::size_t place, BenchEvent& event) {
        event.type = kTypes[place % std::size(kTypes)];
        event.value = place >> 3;
        event.text = "fuzzed";
    });
    for (const BenchEvent& event : trace.events) {
        (void)fabric::DecodeTimeSyncRun(event);
        (void)fabric::DecodeCreditRun(event);
        (void)fabric::DecodeStatedTraffic(event);
        (void)fabric::DecodeDamagedCreditRecords(event);
        (void)fabric::ControlKindOf(event);
        (void)fabric::CapturedHeaderOf(event);
        (void)fabric::LaneRecordOf(event);
        (void)fabric::ClxRecordOf(event);
        (void)hostif::DecodeE2eRecord(event);
        (void)DecodePcieTunnelRecord(event);
        (void)fabric::ReadRun(event.bytes);
    }
    (void)trace.packets();
    const ScriptVariables variables{{"TimeSyncModeParameter", size % 2 != 0 ? "1" : "0"},
                                    {"TSPacketInterval", std::to_string(size > 0 ? data[0] * 1000 : 0)},
                                    {"NumberOfSamples", std::to_string(size)}};
    try {
        (void)VerificationScripts({}).run("validateTimeSyncHandshake.vse", trace, variables);
    } catch (const std::runtime_error&) {
        // A trace without handshakes is refused, as no verdict is stated for it.
    }
    const ScriptVariables enhanced{{"timeSyncInterval", std::to_string(size > 0 ? data[0] : 0)}};
    (void)VerificationScripts({{"validateEnhancedUnidirectional.vse", StatedVerdict()}})
        .run("validateEnhancedUnidirectional.vse", trace, enhanced);
    return 0;
}
