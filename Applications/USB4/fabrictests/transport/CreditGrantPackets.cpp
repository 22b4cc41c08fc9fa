/*
 * Judges looped-back packets purely by their order of arrival, since nothing in the payload says
 * which packet it is. The ring is drained through a callback that hands over one payload at a
 * time, and the running packet count in the shared CreditGrantCounts picks the length expected of
 * it. The same length function serves the sender, which keeps both sides in agreement. The caller
 * keeps one counts object for a whole traffic phase and asks for the report after the last drain.
 */
#include "fabrictests/transport/CreditGrantPackets.h"

#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/transport/ReceivedPackets.h"

namespace {

constexpr std::uint16_t kUsualLength = 252;
constexpr unsigned kLongPacket = 9;
constexpr std::uint16_t kLongLength = 256;
constexpr unsigned kShortPacket = 10;
constexpr std::uint16_t kShortLength = 4;

} // namespace

// Packets are numbered from 1: packet 8 gives 252, packet 9 gives 256 and packet 10 gives 4. Any
// other number, 0 and 11 included, falls through to 252.
std::uint16_t CreditGrantPacketLength(unsigned packet)
{
    return packet == kLongPacket ? kLongLength : packet == kShortPacket ? kShortLength : kUsualLength;
}

void CheckCreditGrantPacket(CreditGrantCounts& counts, std::span<const std::uint8_t> payload)
{
    // Counted before it is judged, so the first packet is number 1, and a packet of the wrong
    // length still uses up its number.
    ++counts.dataPacketCount;
    const unsigned packet = counts.dataPacketCount;
    const unsigned expected = CreditGrantPacketLength(packet);
    // A wrong length is one error however many bytes differ. Returning here also keeps the loop
    // below from reading past a short payload.
    if (payload.size() != expected) {
        ++counts.errorCount;
        ConfigLog().Write(TEST_STATUS_FAIL, "Received a Packet of %u bytes. Expected %u bytes for Packet %u",
                          static_cast<unsigned>(payload.size()), expected, packet);
        return;
    }
    bool allRight = true;
    for (unsigned i = 0; i < expected; ++i) {
        // The cast gives the modulo: i = 0 wants 0x01, i = 254 wants 0xFF, and i = 255, reached
        // only in the 256-byte packet, wants 0x00.
        const auto wanted = static_cast<std::uint8_t>(i + 1);
        if (payload[i] == wanted) {
            ++counts.goodByteCount;
            continue;
        }
        allRight = false;
        ++counts.errorCount;
        // The byte is named by its expected value (8 bits): the 256th byte is byte 0.
        ConfigLog().Write(TEST_STATUS_FAIL,
                          "Data received for Byte %u in Packet %u is not as expected (Got 0x%02X, Expected 0x%02X)",
                          unsigned(wanted), packet, unsigned(payload[i]), unsigned(wanted));
    }
    if (allRight)
        ConfigLog().Write(TEST_STATUS_PASS, CUSB4Helper::FORMAT_PASS,
                          "Verified that all %u bytes of Packet %u was received correctly.", expected, packet);
}

void ReportCreditGrantCounts(const CreditGrantCounts& counts)
{
    // The three checks are independent, so one phase can log failures and passes together. With
    // nothing received, only the packet count line appears, as a failure.
    if (counts.errorCount != 0)
        ConfigLog().Write(TEST_STATUS_FAIL, "%u Packets or Bytes were received incorrectly.", counts.errorCount);
    if (counts.goodByteCount != 0)
        ConfigLog().Write(TEST_STATUS_PASS, CUSB4Helper::FORMAT_PASS, "%u Bytes were received correctly",
                          counts.goodByteCount);
    if (counts.dataPacketCount == kCreditGrantPackets)
        ConfigLog().Write(TEST_STATUS_PASS, CUSB4Helper::FORMAT_PASS,
                          "Verified that a total of %u packets were received.", kCreditGrantPackets);
    else
        ConfigLog().Write(TEST_STATUS_FAIL, "Received %u packets, while a total of %u packets were sent on the Loopback Path.",
                          unsigned(counts.dataPacketCount), kCreditGrantPackets);
}

void CheckReceivedLoopbackPackets(CreditGrantCounts& counts, std::uint16_t ring)
{
    DrainReceivedPackets(ring, [&counts](std::span<const std::uint8_t> payload) { CheckCreditGrantPacket(counts, payload); });
}
