#include "fabrictests/transport/GapPacketCheck.h"

#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/transport/ReceivedPackets.h"

#include <array>
#include <utility>
#include <vector>

namespace {

constexpr std::array<std::array<std::uint8_t, kGapPacketsPerCase>, kGapCases> kGapLengths{{
    {4, 4, 4, 4, 4, 4},
    {8, 8, 8, 8, 8, 8},
    {12, 12, 12, 12, 12, 12},
    {16, 16, 16, 16, 16, 16},
    {28, 28, 28, 28, 28, 28},
    {32, 32, 32, 32, 32, 32},
    {4, 8, 4, 8, 4, 8},
    {4, 12, 4, 12, 4, 12},
    {4, 16, 4, 16, 4, 16},
    {4, 28, 4, 28, 4, 28},
    {4, 32, 4, 32, 4, 32},
}};

void Advance(GapPosition& position)
{
    if (++position.packet > kGapPacketsPerCase) {
        position.packet = 1;
        ++position.caseNumber;
        ConfigLog().Info("");
    }
    if (position.caseNumber <= kGapCases)
        position.expectedLength = GapPacketLength(position.caseNumber, position.packet);
}

} // namespace

std::uint8_t GapPacketLength(unsigned caseNumber, unsigned packet) { return kGapLengths.at(caseNumber - 1).at(packet - 1); }

void CheckGapPacket(GapPosition& position, std::span<const std::uint8_t> payload)
{
    const unsigned packet = position.packet;
    const unsigned caseNumber = position.caseNumber;
    const unsigned expected = position.expectedLength;
    if (payload.size() != expected) {
        ConfigLog().Write(TEST_STATUS_FAIL, "Received a Packet of %u bytes. Expected %u bytes for Packet %u in Case %u",
                          static_cast<unsigned>(payload.size()), expected, packet, caseNumber);
    } else {
        bool allRight = true;
        for (unsigned i = 0; i < expected; ++i) {
            const auto wanted = static_cast<std::uint8_t>(i);
            if (payload[i] == wanted)
                continue;
            allRight = false;
            ConfigLog().Write(TEST_STATUS_FAIL,
                              "Data received for Byte %u in Packet %u in Case %u is not as expected (Got 0x%02X, "
                              "Expected 0x%02X)",
                              i, packet, caseNumber, unsigned(payload[i]), unsigned(wanted));
        }
        if (allRight)
            ConfigLog().Write(TEST_STATUS_PASS, CUSB4Helper::FORMAT_PASS,
                              "Verified that all %u bytes of Packet %u of Case %u was received correctly.", expected,
                              packet, caseNumber);
    }
    Advance(position);
}

std::uint8_t DrainGapPackets(GapPosition& position, std::uint16_t ring)
{
    return static_cast<std::uint8_t>(DrainReceivedPackets(ring, [&position](std::span<const std::uint8_t> bytes) {
        std::vector<std::uint8_t> payload(bytes.begin(), bytes.end());
        // The transport layer's dwords, most significant byte first.
        for (std::size_t at = 0; at + 4 <= payload.size(); at += 4)
            std::swap(payload[at], payload[at + 3]), std::swap(payload[at + 1], payload[at + 2]);
        CheckGapPacket(position, payload);
    }));
}
