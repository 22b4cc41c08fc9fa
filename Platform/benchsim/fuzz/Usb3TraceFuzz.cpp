// Traces come back from the analyzer computer's files and the scripts' variables from the
// client, so both are outside input: any tunnelled USB3 packet bytes must be read as constructs
// or refused, and every USB3 script must judge any trace with any variables.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "benchsim/EventLog.h"
#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/Usb3TunnelTrace.h"

namespace {

constexpr const char* kUsb3FuzzScripts[] = {"USB3TunnelLinkInitLFPS.vse", "USB3TunnelLinkInitOrderedSet.vse",
                                            "USB3TunnelLinkInitSequence.vse", "USB3TunnelLFPSWarmReset.vse",
                                            "TD.9.006.vse", "TD.9.008.vse"};
constexpr const char* kUsb3FuzzVariables[] = {"tPackets", "requiredPackets", "linkWidth", "warmResetLinkParam",
                                              "deviceAddressParam", "bulkOutEPParam", "bulkInEPParam"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first bytes give the HopID, the direction and each variable; the rest are events,
    // each zero byte ending one event's bytes.
    constexpr std::size_t kHeader = 2 + std::size(kUsb3FuzzVariables);
    if (size < kHeader)
        return 0;
    ScriptVariables variables;
    variables["hopID"] = std::to_string(data[0]);
    variables["testDirection"] = std::string(1, (data[1] & 1) != 0 ? '3' : '2');
    for (std::size_t i = 0; i < std::size(kUsb3FuzzVariables); ++i)
        variables[kUsb3FuzzVariables[i]] = std::to_string(static_cast<std::int8_t>(data[2 + i]));
    TraceContent trace;
    const std::string prefix = fabric::DescribeUsb3Packet({});
    std::size_t start = kHeader;
    for (std::size_t i = kHeader; i <= size; ++i) {
        if (i < size && data[i] != 0)
            continue;
        BenchEvent event;
        event.kind = BenchEventKind::Packet;
        event.type = LinkRecordType::Usb3;
        event.link = 1;
        event.text = prefix + " fuzzed";
        event.address = data[0];
        event.direction = (i & 1) != 0 ? PacketDirection::Upstream : PacketDirection::Downstream;
        event.bytes.assign(data + start, data + i);
        (void)fabric::DecodeUsb3Packet(event);
        trace.events.push_back(std::move(event));
        start = i + 1;
    }
    const VerificationScripts scripts({});
    for (const char* script : kUsb3FuzzScripts)
        try {
            (void)scripts.run(script, trace, variables);
        } catch (const std::runtime_error&) {
            // A trace the model leaves unjudged is refused, as the analyzer refuses it.
        }
    return 0;
}
