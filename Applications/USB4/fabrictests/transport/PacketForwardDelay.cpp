#include "fabrictests/transport/PacketForwardDelay.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabricsvc/helper/USB4Helper.h"

#include <algorithm>
#include <string_view>

namespace {

using TunnelledStamps = std::vector<std::uint64_t>;

unsigned long long WideNs(std::uint64_t value) { return static_cast<unsigned long long>(value); }

// Every short array is named, the primary analyzer's first; true when none is short.
bool TunnelledStampArraysComplete(const AnalyzerSideStamps& ufp, const AnalyzerSideStamps& dfp)
{
    const bool ufpFirst = std::string_view(ufp.analyzer) == "Primary";
    bool complete = true;
    for (const AnalyzerSideStamps* side : {ufpFirst ? &ufp : &dfp, ufpFirst ? &dfp : &ufp}) {
        for (const auto& [name, stamps] : {std::pair{"tunneledTimestampsHost", &side->host},
                                           std::pair{"tunneledTimestampsDevice", &side->device}}) {
            if (stamps->size() >= kForwardedPackets)
                continue;
            ConfigLog().Write(TEST_STATUS_FAIL, "Timestamp array %s of the %s analyzer holds %u entries (expected %u).",
                              name, side->analyzer, static_cast<unsigned>(stamps->size()),
                              static_cast<unsigned>(kForwardedPackets));
            complete = false;
        }
    }
    FlushOutput(true);
    return complete;
}

void LogTunnelledStamps(const char* heading, const char* line, const TunnelledStamps& received, const TunnelledStamps& transmitted)
{
    ConfigLog().Write(TEST_STATUS_PASS, heading);
    FlushOutput(true);
    for (std::size_t i = 0; i < kForwardedPackets; ++i) {
        ConfigLog().Write(TEST_STATUS_PASS, line, WideNs(received[i]), WideNs(transmitted[i]));
        FlushOutput(true);
    }
}

// One direction: `from` the side that received each packet, `to` the side that sent it on.
void JudgeForwardDirection(const char* verifying, const char* spreadHeading, const TunnelledStamps& from, const TunnelledStamps& to)
{
    ZelLogger& log = ConfigLog();
    log.Write(TEST_STATUS_PASS, verifying);
    FlushOutput(true);
    std::uint64_t maximum = 0;
    std::uint64_t minimum = 0;
    for (std::size_t i = 0; i < kForwardedPackets; ++i) {
        const std::uint64_t delay = to[i] - from[i];
        const auto packet = static_cast<unsigned>(i + 1);
        if (delay <= kPktFwdNs)
            log.Write(TEST_STATUS_PASS, CUSB4Helper::FORMAT_PASS, "Verified the Packet Forward Delay of Packet %u: %llu ns",
                      packet, WideNs(delay));
        else
            log.Write(TEST_STATUS_FAIL, "The Packet Forward Delay of Packet %u (%llu ns) is greater than tPktFwd time (%llu ns)",
                      packet, WideNs(delay), WideNs(kPktFwdNs));
        FlushOutput(true);
        maximum = i == 0 ? delay : std::max(maximum, delay);
        minimum = i == 0 ? delay : std::min(minimum, delay);
    }
    const std::uint64_t difference = maximum - minimum;
    log.Write(TEST_STATUS_PASS, spreadHeading, WideNs(maximum), WideNs(minimum), WideNs(difference),
              WideNs(kTunneledPacketJitterNs));
    if (difference <= kTunneledPacketJitterNs)
        log.Write(TEST_STATUS_PASS, CUSB4Helper::FORMAT_PASS,
                  "Verified that the Maximum Packet Forward delay minus the Minimum Packet Forward delay was smaller than "
                  "tTunneledPacketJitter.");
    else
        log.Write(TEST_STATUS_FAIL, "The Maximum Packet Forward delay minus the Minimum Packet Forward delay was not "
                                    "smaller than tTunneledPacketJitter.");
    FlushOutput(true);
}

} // namespace

void JudgePacketForwardDelays(const AnalyzerSideStamps& ufp, const AnalyzerSideStamps& dfp)
{
    if (!TunnelledStampArraysComplete(ufp, dfp))
        return;
    LogTunnelledStamps("\nUFP->DFP Forwared Tunneled Packet Timestamps:", "Received by UFP: %llu ns    Transmitted by DFP: %llu ns",
              ufp.host, dfp.host);
    LogTunnelledStamps("\nDFP->UFP Forwared Tunneled Packet Timestamps:", "Received by DFP: %llu ns    Transmitted by UFP: %llu ns",
              dfp.device, ufp.device);
    JudgeForwardDirection("\nVerifying Packet Forward Delay for UFP->DFP...",
                   "\nVerify Maximum and Minimum Packet Forward Delay for UFP->DFP...\nMax: %llu ns    Min: %llu ns    "
                   "Difference: %llu    tTunneledPacketJitter : %llu ns",
                   ufp.host, dfp.host);
    JudgeForwardDirection("\nVerifying Packet Forward Delay for DFP->UFP...",
                   "\nVerify Maximum and Minimum Packet Forward Delay for DFP->UFP...\nMax: %llu ns    Min: %llu ns    "
                   "Difference: %llu    tTunneledPacketJitter : %llu ns",
                   dfp.device, ufp.device);
}
