// TD 5.104's judgement of the packets that come back round its loopback path, apart from the
// bench: each data packet is taken as the next of the ten, so an eleventh is compared as one of
// 252 bytes and fails the total; a wrong length is one error and its bytes are not compared; a
// wrong byte is named by its expected value.
#include "FabricTestsLog.h"

#include "fabrictests/transport/CreditGrantPackets.h"

#include <cstdint>
#include <vector>

namespace {

std::vector<std::uint8_t> FromOne(std::size_t length)
{
    std::vector<std::uint8_t> payload(length);
    for (std::size_t i = 0; i < length; ++i)
        payload[i] = static_cast<std::uint8_t>(i + 1);
    return payload;
}

class CreditGrantPacketsTest : public LoggedTest
{
};

TEST_F(CreditGrantPacketsTest, TenRightPacketsPassWithTheirByteCount)
{
    CreditGrantCounts counts;
    for (unsigned packet = 1; packet <= kCreditGrantPackets; ++packet)
        CheckCreditGrantPacket(counts, FromOne(CreditGrantPacketLength(packet)));
    ReportCreditGrantCounts(counts);
    EXPECT_EQ(Failures(), "");
    EXPECT_EQ(Count("was received correctly."), 10u);
    EXPECT_TRUE(Logged("Verified that all 256 bytes of Packet 9 was received correctly."));
    EXPECT_TRUE(Logged("Verified that all 4 bytes of Packet 10 was received correctly."));
    EXPECT_EQ(StatusOf("2276 Bytes were received correctly"), TEST_STATUS_PASS);
    EXPECT_EQ(StatusOf("Verified that a total of 10 packets were received."), TEST_STATUS_PASS);
}

TEST_F(CreditGrantPacketsTest, WrongPacketsAreCountedAndNeverStopTheCheck)
{
    const struct
    {
        const char* name;
        std::vector<std::vector<std::uint8_t>> packets;
        std::uint32_t errors;
        std::uint32_t goodBytes;
        std::vector<const char*> failures;
    } rows[] = {
        {"an eleventh packet, compared as one of 252 bytes",
         {FromOne(252), FromOne(252), FromOne(252), FromOne(252), FromOne(252), FromOne(252), FromOne(252),
          FromOne(252), FromOne(256), FromOne(4), FromOne(252)},
         0,
         2276 + 252,
         {"Received 11 packets, while a total of 10 packets were sent on the Loopback Path."}},
        {"a short first packet: one error, its bytes not compared",
         {FromOne(100)},
         1,
         0,
         {"Received a Packet of 100 bytes. Expected 252 bytes for Packet 1",
          "Received 1 packets, while a total of 10 packets were sent on the Loopback Path.",
          "1 Packets or Bytes were received incorrectly."}},
    };
    for (const auto& row : rows) {
        m_State.Clear();
        CreditGrantCounts counts;
        for (const auto& packet : row.packets)
            CheckCreditGrantPacket(counts, packet);
        ReportCreditGrantCounts(counts);
        EXPECT_EQ(counts.errorCount, row.errors) << row.name;
        EXPECT_EQ(counts.goodByteCount, row.goodBytes) << row.name;
        EXPECT_EQ(counts.dataPacketCount, row.packets.size()) << row.name;
        for (const char* failure : row.failures)
            EXPECT_EQ(StatusOf(failure), TEST_STATUS_FAIL) << row.name << ": " << failure;
        EXPECT_EQ(Logged("Bytes were received correctly"), row.goodBytes != 0) << row.name;
    }
}

// The 256-byte packet's last byte is byte 0 by its expected value, and a packet with a wrong byte
// still adds its good bytes.
TEST_F(CreditGrantPacketsTest, AWrongByteIsNamedByItsExpectedValue)
{
    CreditGrantCounts counts;
    counts.dataPacketCount = 8;
    std::vector<std::uint8_t> payload = FromOne(256);
    payload[255] = 0x55;
    payload[9] = 0x00;
    CheckCreditGrantPacket(counts, payload);
    EXPECT_EQ(StatusOf("Data received for Byte 0 in Packet 9 is not as expected (Got 0x55, Expected 0x00)"),
              TEST_STATUS_FAIL);
    EXPECT_TRUE(Logged("Data received for Byte 10 in Packet 9 is not as expected (Got 0x00, Expected 0x0A)"));
    EXPECT_FALSE(Logged("was received correctly."));
    EXPECT_EQ(counts.errorCount, 2u);
    EXPECT_EQ(counts.goodByteCount, 254u);
}

} // namespace
