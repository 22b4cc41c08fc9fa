// The exerciser's tunnelled packets: "Link Send HopID <h> Lengths <l1> <l2> ..." sends one packet
// of each length, back to back at the minimum gap between their headers, into the lane adapter
// facing the exerciser with HopID h. Each payload counts up from 0 in the transport layer's byte
// order (the bytes of each dword from the most significant); the packets follow the paths they
// meet (Loopback.h), so a path to the host interface adapter brings them to a receive ring, one
// raw packet an entry.
#include <charconv>
#include <string>

#include "benchsim/FaultSwitch.h"
#include "benchsim/fabric/Adapter.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/Link.h"
#include "benchsim/fabric/LinkActions.h"
#include "benchsim/fabric/Loopback.h"
#include "benchsim/fabric/Router.h"

namespace fabric {

const FaultSwitch kDropsMinGapPacket{
    "router.transport.drops_min_gap_packet",
    "The router under test drops a tunnelled packet that follows the one before it at the minimum gap between "
    "headers (the second of each burst the exerciser sends), so TD 5.102 counts fewer packets and finds the later "
    "lengths shifted."};

namespace {

constexpr std::uint8_t kSentPacketPdf = 0xD;
constexpr unsigned kMostSendHopId = 2047;
constexpr unsigned kMostSentPayload = 256;
constexpr std::size_t kMostSentAtOnce = 64;
constexpr std::size_t kDroppedInBurst = 1;

bool ReadSendWord(std::string_view word, unsigned least, unsigned most, unsigned& value)
{
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    return error == std::errc() && end == word.data() + word.size() && value >= least && value <= most;
}

std::string ReadSendPackets(const std::vector<std::string_view>& words, std::vector<std::int64_t>& arguments)
{
    constexpr const char* kUsage =
        "expects HopID <1-2047> Lengths <4-256, a multiple of 4> ... (up to 64 lengths)";
    unsigned hopId = 0;
    if (words.size() < 4 || words.size() - 3 > kMostSentAtOnce || !SameActionName(words[0], "HopID") ||
        !ReadSendWord(words[1], 1, kMostSendHopId, hopId) || !SameActionName(words[2], "Lengths"))
        return kUsage;
    arguments.push_back(hopId);
    for (std::size_t i = 3; i < words.size(); ++i) {
        unsigned length = 0;
        if (!ReadSendWord(words[i], 4, kMostSentPayload, length) || length % 4 != 0)
            return kUsage;
        arguments.push_back(length);
    }
    return {};
}

void SendPackets(const LinkActionScene& scene, const std::vector<std::int64_t>& arguments)
{
    const auto hopId = static_cast<std::uint32_t>(arguments.at(0));
    const Adapter& entry = scene.link.partner(scene.exerciser);
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (i - 1 == kDroppedInBurst && scene.fabric.fault(kDropsMinGapPacket)) {
            scene.fabric.refused(entry.router().name() + " dropped the exerciser's packet " + std::to_string(i) +
                                 " at the minimum header gap (fault)");
            continue;
        }
        hostif::TransmitFrame packet;
        packet.sofPdf = kSentPacketPdf;
        packet.eofPdf = kSentPacketPdf;
        packet.bytes.resize(static_cast<std::size_t>(arguments[i]));
        for (std::size_t b = 0; b < packet.bytes.size(); ++b)
            packet.bytes[b] = static_cast<std::uint8_t>((b & ~std::size_t{3}) + 3 - (b & 3));
        CarryFrame(scene.fabric, entry, hopId, packet, "exerciser packet " + std::to_string(i), scene.now);
    }
}

const LinkActionKind kSendPackets{"Send", "HopID <h> Lengths <bytes> ...", &ReadSendPackets, &SendPackets};

} // namespace
} // namespace fabric
