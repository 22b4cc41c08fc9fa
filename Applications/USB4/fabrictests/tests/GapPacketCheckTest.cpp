// TD 5.102's judgement of the packets at the minimum header gap, apart from the bench: the
// position advances with each packet received, so a lost one shifts the expected lengths of all
// that follow; a wrong byte is told by its place; past the last case the last length stays.
#include "FabricTestsLog.h"

#include "fabrictests/transport/GapPacketCheck.h"

#include <cstdint>
#include <vector>

namespace {

std::vector<std::uint8_t> CountingPayload(std::size_t length)
{
    std::vector<std::uint8_t> payload(length);
    for (std::size_t i = 0; i < length; ++i)
        payload[i] = static_cast<std::uint8_t>(i);
    return payload;
}

class GapPacketCheckTest : public LoggedTest
{
};

TEST_F(GapPacketCheckTest, EveryPacketInItsPlacePasses)
{
    GapPosition position;
    for (unsigned c = 1; c <= kGapCases; ++c)
        for (unsigned p = 1; p <= kGapPacketsPerCase; ++p)
            CheckGapPacket(position, CountingPayload(GapPacketLength(c, p)));
    EXPECT_EQ(Failures(), "");
    EXPECT_EQ(Count("was received correctly."), kGapPackets);
    EXPECT_EQ(position.caseNumber, 12u);
    EXPECT_EQ(position.expectedLength, 32u) << "past case 11 the last length stays";
}

TEST_F(GapPacketCheckTest, ALostPacketShiftsTheLengthsThatFollow)
{
    GapPosition position{7, 1, 4};
    // Case 7 is 4, 8, 4, 8, 4, 8: its first packet lost.
    for (const std::size_t length : {8u, 4u, 8u})
        CheckGapPacket(position, CountingPayload(length));
    EXPECT_EQ(StatusOf("Received a Packet of 8 bytes. Expected 4 bytes for Packet 1 in Case 7"), TEST_STATUS_FAIL);
    EXPECT_EQ(StatusOf("Received a Packet of 4 bytes. Expected 8 bytes for Packet 2 in Case 7"), TEST_STATUS_FAIL);
    EXPECT_EQ(Count("Received a Packet of"), 3u);
    EXPECT_EQ(position.packet, 4u);
}

TEST_F(GapPacketCheckTest, EachWrongByteIsToldAndTheCaseEndsWithAnEmptyLine)
{
    GapPosition position{1, 6, 4};
    std::vector<std::uint8_t> payload = CountingPayload(4);
    payload[1] = 0xAA;
    payload[3] = 0x00;
    CheckGapPacket(position, payload);
    EXPECT_EQ(StatusOf("Data received for Byte 1 in Packet 6 in Case 1 is not as expected (Got 0xAA, Expected 0x01)"),
              TEST_STATUS_FAIL);
    EXPECT_TRUE(Logged("Data received for Byte 3 in Packet 6 in Case 1 is not as expected (Got 0x00, Expected 0x03)"));
    EXPECT_FALSE(Logged("was received correctly."));
    EXPECT_EQ(position.caseNumber, 2u);
    EXPECT_EQ(position.packet, 1u);
    EXPECT_EQ(position.expectedLength, 8u);
}

} // namespace
