// Traces come back from the analyzer computer's files and the scripts' variables from the
// client, so both are outside input: every transport layer script (the credit checks, the credit
// errors of TD 5.009 and the scripts of the exerciser's requests on UFP set-ups) must judge any
// trace of credit records, link crossings and ECC records with any variables.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "benchsim/EventLog.h"
#include "benchsim/analyzer/VerificationScripts.h"

namespace {

constexpr const char* kTransportFuzzScripts[] = {
    "findCreditGrantPacket.vse",       "findCreditSyncPacket.vse",          "findCreditGrantAfterPathValidWrite.vse",
    "checkCreditGrantPacketTiming.vse", "checkCreditSyncPacketTiming.vse",  "checkCreditGrantPacketCredits.vse",
    "checkCreditSyncPacketCredits.vse", "checkTunneledPacketAfterCreditReport.vse", "TD.5.009.vse",
    "TD.5.001.vse",                    "TD.5.101.vse",                      "TD.5.003_UFP.vse",
    "TD.5.004_UFP.vse"};
constexpr const char* kTransportFuzzVariables[] = {"hopID",       "lookForSharedBuffer", "waitForRead",
                                                   "expectPacket", "linkCredits",        "expectedCredits",
                                                   "checkBetweenMarker", "flowControlParam", "HEC_ERRORS_ENABLE_param"};
// The texts only describe; the scripts must not read them.
const std::string kTransportFuzzTexts[] = {"credit grant", "on the link of 0 0 0 0 0 0 1: read request", ""};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first bytes give the direction and each variable; the rest are events, each zero byte
    // ending one event's bytes, whose first byte picks its type (credit record or control packet),
    // text, link, direction and time; a control packet's second byte and the third's low bits give
    // its value (PDF and header).
    constexpr std::size_t kHeader = 1 + std::size(kTransportFuzzVariables);
    if (size < kHeader)
        return 0;
    ScriptVariables variables;
    variables["testDirection"] = std::string(1, (data[0] & 1) != 0 ? '3' : '2');
    for (std::size_t i = 0; i < std::size(kTransportFuzzVariables); ++i)
        variables[kTransportFuzzVariables[i]] = std::to_string(static_cast<std::int8_t>(data[1 + i]));
    TraceContent trace;
    std::size_t start = kHeader;
    std::uint64_t sequence = 0;
    for (std::size_t i = kHeader; i <= size; ++i) {
        if (i < size && data[i] != 0)
            continue;
        if (i > start) {
            const std::uint8_t pick = data[start];
            BenchEvent event;
            event.kind = BenchEventKind::Packet;
            event.sequence = sequence++;
            event.text = kTransportFuzzTexts[pick % std::size(kTransportFuzzTexts)];
            event.type = (pick & 0x40) != 0 ? LinkRecordType::Credit : LinkRecordType::Control;
            std::size_t first = start + 1;
            if (event.type == LinkRecordType::Control && i - first >= 2) {
                event.value = data[first] | std::uint64_t{data[first + 1] & 0x07u} << 8;
                first += 2;
            }
            event.link = (pick & 0x10) != 0 ? 1 : 0;
            event.address = pick >> 5;
            event.direction = (pick & 0x20) != 0 ? PacketDirection::Upstream : PacketDirection::Downstream;
            event.when = Clock::time_point(std::chrono::microseconds(pick & 0x0F));
            event.bytes.assign(data + first, data + i);
            trace.events.push_back(std::move(event));
        }
        start = i + 1;
    }
    const VerificationScripts scripts({});
    for (const char* script : kTransportFuzzScripts)
        try {
            (void)scripts.run(script, trace, variables);
        } catch (const std::runtime_error&) {
            // A trace the model leaves unjudged is refused, as the analyzer refuses it.
        }
    return 0;
}
