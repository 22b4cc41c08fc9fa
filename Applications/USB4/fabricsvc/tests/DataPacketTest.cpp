#include "fabricsvc/packets/DataPacket.h"

#include "FabricTestSupport.h"

namespace {

struct PatternCase
{
    EDataPacketPattern pattern;
    unsigned int length;
    unsigned long fill;
    std::vector<std::uint8_t> bytes;
};

TEST(DataPacketTest, PatternsFillWholeElementsInHostOrder)
{
    const PatternCase cases[] = {
        {NO_PATTERN, 3, 0xFF, {0, 0, 0}},
        {FIXED_BYTE, 3, 0x1AB, {0xAB, 0xAB, 0xAB}},
        {FIXED_WORD, 5, 0xABCD, {0xCD, 0xAB, 0xCD, 0xAB, 0}},
        {FIXED_DOUBLEWORD, 6, 0x11223344, {0x44, 0x33, 0x22, 0x11, 0, 0}},
        {FIXED_QUADWORD, 7, 1, {0, 0, 0, 0, 0, 0, 0}},
        {INCREMENTAL_BYTE, 4, 0x1FE, {0xFE, 0xFF, 0x00, 0x01}},
        {INCREMENTAL_WORD, 4, 0xFFFF, {0xFF, 0xFF, 0x00, 0x00}},
        {INCREMENTAL_DOUBLEWORD, 10, 0xFFFFFFFE, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}},
        {INCREMENTAL_QUADWORD, 16, 0xFFFFFFFFFFFFFFFF,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}},
        {WALKING_ZERO, 10, 0x55, {0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF, 0x7F, 0xFE, 0xFD}},
        {WALKING_ONE, 9, 0x55, {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x01}},
    };
    for (PatternCase const& c : cases) {
        const DataPacket packet(c.pattern, c.length, c.fill);
        EXPECT_EQ(ImageOf(packet), c.bytes) << DataPacket::strDataPattern[c.pattern];
        EXPECT_EQ(packet.Pattern(), c.pattern);
    }
}

TEST(DataPacketTest, InvalidPatternAndEmptyPayloadsAreRefused)
{
    EXPECT_EQ(ThrownText([] { DataPacket(INVALID_PATTERN, 8, 0); }),
              "Internal Error: Tried to generate Tunneled Packet with invalid pattern");
    EXPECT_EQ(ThrownText([] { DataPacket(FIXED_BYTE, 0, 0); }),
              "Cannot construct a Tunneled Packet with a length of 0 bytes.");
    EXPECT_EQ(ThrownText([] { DataPacket(nullptr, 0); }),
              "Internal Error: Tried to construct Tunneled Packet with null data.");
    DataPacket packet;
    EXPECT_EQ(ThrownText([&] { packet.SetBuffer("x", 0, false); }),
              "Cannot set a Tunneled Packet to have a length of 0 bytes.");
}

TEST(DataPacketTest, SetBufferGrowsButNeverShrinks)
{
    DataPacket packet(FIXED_BYTE, 16, 0xAA);
    const std::vector<std::uint8_t> four{1, 2, 3, 4};
    packet.SetBuffer(four.data(), 4, false);
    EXPECT_EQ(packet.ObjectLength(), 16u);
    EXPECT_EQ(ImageOf(packet)[3], 4);
    EXPECT_EQ(ImageOf(packet)[4], 0xAA);
    const std::vector<std::uint8_t> many(32, 7);
    packet.SetBuffer(many.data(), 32, false);
    EXPECT_EQ(ImageOf(packet), many);
    EXPECT_EQ(packet.Pattern(), FIXED_BYTE);
}

TEST(DataPacketTest, AssignmentTakesLengthPatternAndBytes)
{
    DataPacket target(FIXED_BYTE, 16, 1);
    const DataPacket source(WALKING_ONE, 4, 0);
    target = source;
    EXPECT_EQ(ImageOf(target), ImageOf(source));
    EXPECT_EQ(target.Pattern(), WALKING_ONE);
    const DataPacket copyOfEmpty{DataPacket()};
    EXPECT_EQ(copyOfEmpty.ObjectLength(), 0u);
}

TEST(DataPacketTest, Texts)
{
    EXPECT_STREQ(DataPacket().ToString().get(),
                 "Data Packet\n    Payload length: 0\n    Pattern: No pattern\n    First Data Byte: 0x0");
    EXPECT_STREQ(DataPacket(INCREMENTAL_BYTE, 300, 0x21).ToString().get(),
                 "Data Packet\n    Payload length: 300\n    Pattern: Incremental byte\n    First Data Byte: 0x21");
}

TEST(DataPacketTest, WordAccessStaysInsideThePayload)
{
    DataPacket packet(FIXED_BYTE, 6, 0);
    packet.UpdateBuffer(0x01020304u, 0);
    EXPECT_EQ(packet.GetBuffer(0), 0x01020304u);
    EXPECT_THROW(packet.GetBuffer(1), ZelRunTimeException);
    EXPECT_THROW(packet.UpdateBuffer(0, 1), ZelRunTimeException);
}

} // namespace
