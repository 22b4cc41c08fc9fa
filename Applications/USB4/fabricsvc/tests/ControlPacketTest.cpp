/*
 * Checks control packets at byte level: how fields become an image, how bytes are loaded back, and
 * how setters change both. Most tests build a packet, take its image with ImageOf and compare
 * dwords, accessors and the CRC. An image starts with the 8-byte route, usually followed by a
 * header dword and data, and ends with a 4-byte CRC. Field setters renew the CRC, while loaded,
 * explicitly given or raw written words leave it as it is, so CRC and ExpectedCRC can differ.
 * Refusals are compared by their full text where the wording matters, and a refused change must
 * leave the image untouched.
 */
#include "fabricsvc/packets/CRCCalculator.h"
#include "fabricsvc/packets/InterDomainPacket.h"
#include "fabricsvc/packets/NotificationPackets.h"
#include "fabricsvc/packets/PlugEventPacket.h"
#include "fabricsvc/packets/ReadWritePackets.h"

#include "FabricTestSupport.h"

#include <array>
#include <functional>

namespace {

// The optional eighth argument, the CM bit, is left out here; tests that need a route coming from
// a router pass true.
const RouteString kRoute(3, 1, 0, 0, 0, 0, 0);

// Packet dwords are stored most significant byte first. The casts come before the shifts because a
// byte promotes to a signed int, which a shift by 24 could overflow. The caller must ensure that
// offset + 3 lies inside the image.
std::uint32_t BigEndianAt(std::vector<std::uint8_t> const& image, std::size_t offset)
{
    return (std::uint32_t(image[offset]) << 24) | (std::uint32_t(image[offset + 1]) << 16)
           | (std::uint32_t(image[offset + 2]) << 8) | image[offset + 3];
}

// Bytes 0 to 7 hold the route, so the dword with the packet's own fields starts at byte 8.
std::uint32_t Dword2(ControlPacket const& packet) { return BigEndianAt(ImageOf(packet), 8); }

TEST(ControlPacketTest, ReadRequestHeaderGoldenBytes)
{
    const ConfigPacketReadRequest request(kRoute, 0x123, 2, 5, USB4_ADAPTER_CONFIGURATION_SPACE, 1);
    const auto image = ImageOf(request);
    // 8 bytes of route, 4 of header and 4 of CRC; a read request carries no data.
    ASSERT_EQ(image.size(), 16u);
    // The dword is 0x0A284123: address 0x123 in the low 13 bits, size 2 << 13 = 0x4000, adapter 5
    // << 19 = 0x280000, configuration space 1 << 25 = 0x2000000 and sequence number 1 << 27 =
    // 0x8000000.
    EXPECT_EQ((std::vector<std::uint8_t>(image.begin() + 8, image.begin() + 12)),
              (std::vector<std::uint8_t>{0x0A, 0x28, 0x41, 0x23}));
    EXPECT_EQ((std::vector<std::uint8_t>(image.begin(), image.begin() + 8)), ImageOf(kRoute));
    // The CRC of the first 12 bytes, most significant byte first.
    EXPECT_EQ(BigEndianAt(image, 12), CRCCalculator::calculateCRC32(image.data(), 12, 0x82F63B78));
    // CRC returns the stored value and ExpectedCRC the one computed from the image, so they agree
    // only while the stored one is up to date.
    EXPECT_EQ(request.CRC(), request.ExpectedCRC());
    EXPECT_EQ(request.Address(), 0x123);
    EXPECT_EQ(request.Size(), 2);
    EXPECT_EQ(request.AdapterNumber(), 5);
    EXPECT_EQ(request.ConfigSpace(), USB4_ADAPTER_CONFIGURATION_SPACE);
    EXPECT_EQ(request.SequenceNumber(), 1);
}

struct RefusedHeader
{
    // Wider than the packet's parameters so that a row can hold any number. The casts at the call
    // lose nothing here: 8192 fits an unsigned short, and 61 and 64 fit an unsigned char.
    unsigned int address, size, adapter, sequence;
    char const* message;
};

TEST(ControlPacketTest, ReadRequestFieldsAreCheckedInOrder)
{
    // The upper limit of each number is itself valid: address 0x1FFF, size 60, adapter 63 and
    // sequence number 3.
    EXPECT_NO_THROW(ConfigPacketReadRequest(kRoute, 0x1FFF, 60, 63, USB4_ROUTER_CONFIGURATION_SPACE, 3));
    // Each row corrects the field refused before it and leaves the later ones wrong. The message
    // therefore shows which check comes first: address, size, adapter, then sequence number.
    const RefusedHeader cases[] = {
        {8192, 61, 64, 4,
         "Attempted to construct a Read Request targeting an Invalid Address of 8192 (0x2000) (Max Configuration "
         "Space Address is 8191 (0x1FFF))"},
        {0, 61, 64, 4,
         "Attempted to construct a Read Request with a Read Size of 61 DWs, which is greater than the maximum "
         "accepted Read Size (60 DWs)."},
        {0, 0, 64, 4,
         "Attempted to construct a Read Request with a Read Size of 0 DWs, which is invalid (The minimum accepted "
         "Read Size is 1 DW)."},
        {0, 1, 64, 4, "Attempted to construct a Read Request with Invalid Adapter Number 64 (Max Adapter Number is 63)"},
        {0, 1, 0, 4, "Attempted to construct a Read Request with a Sequence Number of 4 (Max Sequence Number is 3)"},
    };
    for (RefusedHeader const& c : cases)
        EXPECT_EQ(ThrownText([&] {
                      ConfigPacketReadRequest(kRoute, (unsigned short)c.address, (unsigned char)c.size,
                                              (unsigned char)c.adapter, USB4_PATH_CONFIGURATION_SPACE,
                                              (unsigned char)c.sequence);
                  }),
                  c.message);
}

// Each kind words its messages with its own name and size field.
TEST(ControlPacketTest, EachKindNamesItselfInItsMessages)
{
    const unsigned int data[60] = {};
    struct Case
    {
        // A callable lets one table hold different packet classes, and it delays the throwing call
        // until ThrownText runs it.
        std::function<void()> build;
        char const* message;
    };
    // Constructors say "Attempted to construct" and setters "Tried to set". The address texts of
    // read and write requests also differ slightly in wording and capitals, and the comparison is
    // exact.
    const Case cases[] = {
        {[&] { ConfigPacketWriteRequest(kRoute, 0, 0, 0, USB4_PATH_CONFIGURATION_SPACE, 0, data); },
         "Attempted to construct a Write Request with a Write Size of 0 DWs, which is invalid (The minimum accepted "
         "Write Size is 1 DW)."},
        {[&] { ConfigPacketReadResponse(kRoute, 9000, 1, 0, USB4_PATH_CONFIGURATION_SPACE, 0, data); },
         "Attempted to construct a Read Response from an Invalid Address of 9000 (0x2328) (Max Configuration Space "
         "Address is 8191 (0x1FFF))"},
        {[&] { ConfigPacketWriteResponse(kRoute, 0, 1, 0, USB4_PATH_CONFIGURATION_SPACE, 9); },
         "Attempted to construct a Write Response with a Sequence Number of 9 (Max Sequence Number is 3)"},
        {[&] { ConfigPacketWriteResponse(kRoute, 0, 1, 0, USB4_PATH_CONFIGURATION_SPACE, 0).SetWriteSize(70); },
         "Tried to set Write Response Write Size to 70 DWs, which is greater than the maximum accepted Write Size "
         "(60 DWs)."},
        {[&] { ConfigPacketReadResponse().SetAdapterNumber(99); },
         "Tried to set Read Response Adapter Number to Invalid Adapter Number 99 (Max Adapter Number is 63)"},
        {[&] { ConfigPacketWriteRequest().SetAddress(8192); },
         "Tried to set Write Request Address to an invalid Address of 8192 (0x2000) (Max Configuration Space Address "
         "is 8191 (0x1FFF))"},
        {[&] { ConfigPacketReadRequest().SetAddress(8192); },
         "Tried to set Read Request address to target an Invalid Address of 8192 (0x2000) (Max Configuration Space "
         "Address is 8191 (0x1FFF))"},
        {[&] { ConfigPacketReadResponse().SetReadData(data, 0); },
         "Tried to set Read Response Read Size to 0 DWs, which is invalid (The minimum accepted Read Size is 1 DW)."},
        {[&] { ConfigPacketWriteRequest().SetSequenceNumber(4); },
         "Tried to set Write Request Sequence Number to Invalid Sequence Number 4 (Max Sequence Number is 3)"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(ThrownText(c.build), c.message);
}

TEST(ControlPacketTest, CmBitFollowsTheDirection)
{
    const RouteString fromRouter(1, 0, 0, 0, 0, 0, 0, true);
    const ConfigPacketReadRequest request(fromRouter, 0, 1, 0, USB4_ROUTER_CONFIGURATION_SPACE, 0);
    // The packet kind decides the CM bit, not the route passed in. A request clears it in its own
    // image, and the caller's route keeps it.
    EXPECT_FALSE(request.CMBit());
    EXPECT_TRUE(fromRouter.CMBit());
    const unsigned int value = 5;
    // The opposite case: kRoute has the bit clear, and the responses set it.
    EXPECT_TRUE(ConfigPacketReadResponse(kRoute, 0, 1, 0, USB4_ROUTER_CONFIGURATION_SPACE, 0, &value).CMBit());
    EXPECT_TRUE(ConfigPacketWriteResponse(kRoute, 0, 1, 0, USB4_ROUTER_CONFIGURATION_SPACE, 0).CMBit());
    EXPECT_FALSE(ConfigPacketNotifAck(fromRouter).CMBit());
    EXPECT_TRUE(ConfigPacketNotification(fromRouter, ERR_ADDR, 1).CMBit());
    EXPECT_TRUE(ConfigPacketPlugEvent(fromRouter, 1, false).CMBit());

    // An acknowledgement loaded from bytes is one from the connection manager.
    const auto bytes = ImageOf(ConfigPacketNotification(fromRouter, ERR_ADDR, 1));
    // The first 12 bytes of a notification are taken as an acknowledgement. They arrive with the
    // CM bit set, and loading clears it.
    EXPECT_FALSE(ConfigPacketNotifAck(bytes.data(), 12).CMBit());
}

TEST(ControlPacketTest, SetterChangesOnlyItsFieldAndTheCrc)
{
    ConfigPacketReadRequest request(kRoute, 0x10, 1, 2, USB4_ADAPTER_CONFIGURATION_SPACE, 0);
    const auto before = ImageOf(request);
    // The size is checked before anything is written, so a refused setter leaves both the field
    // and the CRC as they were.
    EXPECT_THROW(request.SetReadSize(61), ZelRunTimeException);
    EXPECT_EQ(ImageOf(request), before);
    request.SetReadSize(60);
    // The XOR leaves only the bits that changed: 60 ^ 1 is 61, shifted to the size field at bit
    // 13. A change in any other field would show up here.
    EXPECT_EQ(Dword2(request) ^ BigEndianAt(before, 8), (60u ^ 1u) << 13);
    EXPECT_EQ(request.CRC(), request.ExpectedCRC());
    EXPECT_NE(request.CRC(), BigEndianAt(before, 12));
    // This setter does not throw for a value out of range. The field has two bits, so 7 is cut to
    // 3, the counters space.
    request.SetConfigSpace(EUSB4ConfigurationSpace(7));
    EXPECT_EQ(request.ConfigSpace(), USB4_COUNTERS_CONFIGURATION_SPACE);
}

TEST(ControlPacketTest, NotificationAndHotPlugDwords)
{
    ConfigPacketNotification notification(kRoute, ROP_CMPLT, 2, 3, 1);
    // The event code 0x21 fills the low byte, adapter 2 << 8 gives 0x200, event information 1 <<
    // 14 gives 0x4000 and plug 3 << 30 gives 0xC0000000.
    EXPECT_EQ(Dword2(notification), 0xC0004221u);
    // Event information has six bits, and a larger value is cut to 0x3F without an exception.
    notification.SetEventInfo(0xFF);
    EXPECT_EQ(notification.EventInfo(), 0x3F);
    EXPECT_EQ(ConfigPacketNotification(kRoute, ERR_LOCK, 7).Plug(), 0);

    ConfigPacketPlugEvent plug(kRoute, 3, true);
    // Bit 31 carries the flag passed as true, and the low bits carry adapter 3.
    EXPECT_EQ(Dword2(plug), 0x80000003u);
    EXPECT_EQ(ThrownText([&] { plug.SetAdapterNumber(64); }),
              "Tried to set Hot Plug Event Adapter Number to Invalid Adapter Number 64 (Max Adapter Number is 63)");
    EXPECT_EQ(ThrownText([&] { ConfigPacketPlugEvent(kRoute, 64, false); }),
              "Attempted to construct a Hot Plug Event with Invalid Adapter Number 64 (Max Adapter Number is 63)");
    plug.UpdateBuffer(0xC3000080u, 2); // stored as 80 00 00 C3: bits 7:6 set
    // The setter replaces only the six bits of the adapter number: the low byte goes from 0xC3 to
    // 0xC5, and bits 7:6 survive.
    plug.SetAdapterNumber(5);
    EXPECT_EQ(Dword2(plug) & 0xC0u, 0xC0u);
    EXPECT_EQ(plug.AdapterNumber(), 5);

    // The argument 3 is stored as 1 and is not refused.
    EXPECT_EQ(Dword2(ConfigPacketEnhancedNotifAck(kRoute, 3)), 1u);
}

TEST(ControlPacketTest, NotificationAcknowledgementIsTwelveBytes)
{
    const ConfigPacketNotifAck ack(kRoute);
    const auto image = ImageOf(ack);
    // An acknowledgement has no header dword: the CRC follows the 8-byte route directly and covers
    // just that.
    ASSERT_EQ(image.size(), 12u);
    EXPECT_EQ(ack.CRCCoveredLength(), 8u);
    // 0x82F63B78 is the CRC-32C polynomial in reflected bit order.
    EXPECT_EQ(BigEndianAt(image, 8), CRCCalculator::calculateCRC32(image.data(), 8, 0x82F63B78));
}

TEST(ControlPacketTest, ResponseLengthFollowsItsData)
{
    std::array<unsigned int, 60> data{};
    // The four bytes of each word differ, so a wrong byte order shows. The largest word, 60 times
    // the pattern, is 0x3C78B4F0, so no byte carries into the next.
    for (unsigned int i = 0; i < data.size(); ++i)
        data[i] = 0x01020304u * (i + 1);
    ConfigPacketReadResponse response(kRoute, 0, 1, 0, USB4_ROUTER_CONFIGURATION_SPACE, 0, data.data());
    // Route, header and CRC take 16 bytes and each data dword adds 4: 16 + 4 for one, and 16 + 240
    // = 256 for the maximum of 60.
    EXPECT_EQ(response.ObjectLength(), 20u);
    EXPECT_EQ(ConfigPacketReadResponse(kRoute, 0, 60, 0, USB4_ROUTER_CONFIGURATION_SPACE, 0, data.data()).ObjectLength(),
              256u);
    // New data changes the size field, the length and the CRC together. With 4 dwords the image is
    // 32 bytes long, and the CRC moves to byte 28.
    response.SetReadData(data.data(), 4);
    EXPECT_EQ(response.ObjectLength(), 32u);
    EXPECT_EQ(response.Size(), 4);
    EXPECT_EQ(response.Data(), std::vector<unsigned int>(data.begin(), data.begin() + 4));
    const auto image = ImageOf(response);
    EXPECT_EQ(BigEndianAt(image, 12), 0x01020304u);
    EXPECT_EQ(BigEndianAt(image, 28), CRCCalculator::calculateCRC32(image.data(), 28, 0x82F63B78));
}

TEST(ControlPacketTest, LoadingTakesAtMostOneFullResponse)
{
    // 300 bytes is more than the largest response. The filler 0x11 stands in for both the data and
    // the surplus.
    std::vector<std::uint8_t> bytes(300, 0x11);
    bytes[0] = 0x80;
    for (int i = 1; i < 8; ++i)
        bytes[i] = 0;
    // Read Size 60 in the header.
    bytes[8] = 0x00;
    // Bytes 8 to 11 form 0x00078000, which is 60 << 13. The packet keeps the 256 bytes that this
    // size needs and ignores the other 44.
    bytes[9] = 0x07;
    bytes[10] = 0x80;
    bytes[11] = 0x00;
    const ConfigPacketReadResponse response(bytes.data(), 300);
    EXPECT_EQ(response.ObjectLength(), 256u);
    EXPECT_EQ(response.Size(), 60);

    // The smallest response, with one dword, has 20 bytes; a shorter buffer is refused whatever
    // its header claims.
    EXPECT_EQ(ThrownText([&] { ConfigPacketReadResponse(bytes.data(), 19); }),
              "Internal Error: Buffer is not big enough to contain a Read Response (Got Buffer of 19 bytes, Need 20 "
              "bytes to store a Read Response which contains 1 DW).");
}

// Outside bytes: a size field that claims more data than arrived is refused, not read past.
TEST(ControlPacketTest, SizeFieldBeyondTheLoadedDataIsRefused)
{
    const unsigned int data[3] = {1, 2, 3};
    // 8 bytes of route, 4 of header, 12 of data and 4 of CRC make 28. Cut to 24, the buffer could
    // hold only two of the three dwords that its header claims.
    const auto bytes = ImageOf(ConfigPacketWriteRequest(kRoute, 4, 3, 1, USB4_ADAPTER_CONFIGURATION_SPACE, 0, data));
    ASSERT_EQ(bytes.size(), 28u);
    EXPECT_EQ(ThrownText([&] { ConfigPacketWriteRequest(bytes.data(), 24); }),
              "Internal Error: The Write Request in the buffer claims a Write Size of 3 DWs, which needs 28 bytes, but "
              "the buffer holds 24 bytes.");
    ConfigPacketWriteRequest request;
    // SetBuffer must check the length before it replaces anything: after the refusal the object
    // still has its old image, and it then accepts the complete buffer.
    const auto before = ImageOf(request);
    EXPECT_THROW(request.SetBuffer(bytes.data(), 24, false), ZelRunTimeException);
    EXPECT_EQ(ImageOf(request), before);
    request.SetBuffer(bytes.data(), 28, false);
    EXPECT_EQ(request.Data(), (std::vector<unsigned int>{1, 2, 3}));
}

TEST(ControlPacketTest, LoadingKeepsAWrongCrc)
{
    const unsigned int value = 0xCAFE;
    auto bytes = ImageOf(ConfigPacketWriteRequest(kRoute, 4, 1, 1, USB4_ADAPTER_CONFIGURATION_SPACE, 0, &value));
    // With one data dword the image has 20 bytes, so byte 19 is the last byte of the CRC, and the
    // fields stay intact.
    bytes[19] ^= 0xFF;
    const ConfigPacketWriteRequest loaded(bytes.data(), static_cast<unsigned int>(bytes.size()));
    // Loading neither repairs nor refuses a wrong CRC. A receiver has to compare CRC with
    // ExpectedCRC itself.
    EXPECT_EQ(ImageOf(loaded), bytes);
    EXPECT_NE(loaded.CRC(), loaded.ExpectedCRC());
}

TEST(ControlPacketTest, ExplicitCrcIsStoredAsGiven)
{
    EXPECT_EQ(ConfigPacketReadRequest(kRoute, 1, 1, 1, USB4_PATH_CONFIGURATION_SPACE, 0, 0xDEADBEEF).CRC(),
              0xDEADBEEFu);
    // An explicit 0 is stored as a CRC like any other value; it does not ask for one to be
    // computed.
    EXPECT_EQ(ConfigPacketNotifAck(kRoute, 0).CRC(), 0u);
}

TEST(ControlPacketTest, InterDomainCountTravelsBesideTheImage)
{
    // With a count of 0 the data pointer may be null, and only the route and the CRC remain.
    EXPECT_EQ(ConfigPacketInterDomain(kRoute, 0, nullptr).ObjectLength(), 12u);
    EXPECT_EQ(ConfigPacketInterDomain(kRoute, 0, nullptr).CRCCoveredLength(), 8u);

    // The image has no field for the number of dwords, so loading derives it from the length: (24
    // - 12) / 4 = 3.
    std::vector<std::uint8_t> bytes(24, 0);
    const ConfigPacketInterDomain loaded(bytes.data(), 24);
    EXPECT_EQ(loaded.DataCount(), 3);

    const unsigned int four[4] = {1, 2, 3, 4};
    const unsigned int one = 9;
    // The target starts longer than the source, so the assignment has to shrink it: the count, the
    // length and the data must all follow the new value.
    ConfigPacketInterDomain target(kRoute, 4, four);
    target = ConfigPacketInterDomain(kRoute, 1, &one);
    EXPECT_EQ(target.DataCount(), 1);
    EXPECT_EQ(target.ObjectLength(), 16u);
    EXPECT_EQ(target.Data(), std::vector<unsigned int>{9});
    EXPECT_EQ(target.CRC(), target.ExpectedCRC());

    // Loading needs at least one data dword, although the constructor above accepts a count of 0.
    EXPECT_EQ(ThrownText([&] { ConfigPacketInterDomain(bytes.data(), 15); }),
              "Internal Error: Buffer is not big enough to contain an Inter-Domain Packet (Got Buffer of 15 bytes, Need "
              "16 bytes to store an Inter-Domain Packet which contains 1 DW).");
    // This length works out to 256 data dwords, which loading refuses instead of cutting them
    // down.
    std::vector<std::uint8_t> tooMany(12 + 4 * 256, 0);
    EXPECT_THROW(ConfigPacketInterDomain(tooMany.data(), static_cast<unsigned int>(tooMany.size())),
                 ZelRunTimeException);
}

TEST(ControlPacketTest, UpdateBufferWritesTheWordAndLeavesTheCrc)
{
    ConfigPacketWriteResponse response(kRoute, 1, 1, 1, USB4_PATH_CONFIGURATION_SPACE, 0);
    const unsigned int crc = response.CRC();
    // UpdateBuffer writes a raw word by index and skips the CRC, unlike the field setters.
    // GetBuffer reads the word back in the same raw order.
    response.UpdateBuffer(0x12345678u, 2);
    EXPECT_EQ(response.GetBuffer(2), 0x12345678u);
    EXPECT_EQ(response.CRC(), crc);
    // The response has 16 bytes, so its words are numbered 0 to 3 and index 4 is out of range.
    EXPECT_THROW(response.GetBuffer(4), ZelRunTimeException);
}

TEST(ControlPacketTest, CopiesOwnTheirImage)
{
    const unsigned int data[2] = {7, 8};
    const ConfigPacketReadResponse original(kRoute, 3, 2, 1, USB4_ADAPTER_CONFIGURATION_SPACE, 2, data);
    ConfigPacketReadResponse copy(original);
    EXPECT_EQ(ImageOf(copy), ImageOf(original));
    // Equal bytes at different addresses: a copy has its own buffer, so changing or destroying one
    // packet does not touch the other.
    EXPECT_NE(copy.ObjectBuffer(), original.ObjectBuffer());
    ConfigPacketReadResponse assigned;
    assigned = original;
    EXPECT_EQ(ImageOf(assigned), ImageOf(original));
    // Self-assignment must keep the image; an assignment that released its buffer before copying
    // would lose it here.
    assigned = assigned;
    EXPECT_EQ(ImageOf(assigned), ImageOf(original));
}

} // namespace
