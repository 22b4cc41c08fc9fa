#include <gtest/gtest.h>

#include <span>
#include <string_view>
#include <vector>

#include "groundwork/ByteOrder.h"
#include "benchsim/fabric/ControlPacketCodec.h"
#include "benchsim/fabric/Crc32c.h"

namespace {

using namespace fabric;

std::vector<std::uint8_t> Ascii(std::string_view text)
{
    return {text.begin(), text.end()};
}

TEST(ControlPacketCrc, IsCrc32c)
{
    EXPECT_EQ(Crc32c(Ascii("123456789")), 0xE3069283u);
    EXPECT_EQ(Crc32c({}), 0u);
}

// Every length and starting alignment gives the CRC of the definition, a bit at a time: the long
// runs go eight bytes a step, the ends a byte at a time.
TEST(ControlPacketCrc, EveryLengthAndAlignmentGivesTheBitwiseCrc)
{
    const auto bitwise = [](std::span<const std::uint8_t> bytes) {
        std::uint32_t crc = 0xFFFFFFFF;
        for (const std::uint8_t byte : bytes) {
            crc ^= byte;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 1) ? (crc >> 1) ^ 0x82F63B78 : crc >> 1;
        }
        return ~crc;
    };
    std::vector<std::uint8_t> bytes(4096 + 16);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 131 + (i >> 7));
    for (const std::size_t length : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 63u, 64u, 65u, 4096u})
        for (std::size_t offset = 0; offset < 8; ++offset) {
            const std::span<const std::uint8_t> part(bytes.data() + offset, length);
            EXPECT_EQ(Crc32c(part), bitwise(part)) << "length " << length << ", offset " << offset;
        }
}

TEST(ControlPacketBytes, ReadRequestHasItsHeaderAndCrcBigEndian)
{
    // Address 0x123, size 2, adapter 5, adapter space, sequence 1, to the router behind host adapter 3.
    const std::vector<std::uint8_t> packet =
        EncodeReadRequest(Route{3}, ConfigHeader{0x123, 2, 5, Space::Adapter, 1});
    ASSERT_EQ(packet.size(), 16u);
    const std::vector<std::uint8_t> head(packet.begin(), packet.begin() + 12);
    EXPECT_EQ(head, (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 3, 0x0A, 0x28, 0x41, 0x23}));
    EXPECT_EQ(byteorder::GetBe<std::uint32_t>(packet.data() + 12), Crc32c(head));
}

struct EncodedCase {
    const char* name;
    std::vector<std::uint8_t> packet;
    std::uint8_t byte0;
    std::uint32_t dword2;
};

TEST(ControlPacketBytes, RouterPacketsCarryTheCmBitAndTheirDword)
{
    NotificationFields rop;
    rop.eventCode = 33;
    rop.eventInfo = 2;
    rop.plug = 3;
    rop.sq = true;
    const std::uint32_t data[] = {0xCAFEF00D};
    const EncodedCase cases[] = {
        {"notification", EncodeNotification(Route{1}, true, rop), 0x80, 0xC0004221},
        {"hot unplug event", EncodeHotPlugEvent(Route{1}, 3, true), 0x80, 0x80000003},
        {"hot plug event", EncodeHotPlugEvent(Route{1}, 3, false), 0x80, 0x00000003},
        {"read response", EncodeReadResponse(Route{1}, ConfigHeader{8, 1, 0, Space::Router, 3}, data), 0x80,
         0x18000000 | 0x04000000 | 0x2000 | 8},
        {"write response", EncodeWriteResponse(Route{1}, ConfigHeader{8, 1, 2, Space::Path, 0}), 0x80,
         (2u << 19) | 0x2000 | 8},
    };
    for (const EncodedCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.packet[0], c.byte0);
        EXPECT_EQ(c.packet[7], 1);
        EXPECT_EQ(byteorder::GetBe<std::uint32_t>(c.packet.data() + 8), c.dword2);
        EXPECT_TRUE(CrcMatches(c.packet));
    }
}

std::vector<std::uint8_t> WithCrc(std::vector<std::uint8_t> bytes)
{
    bytes.resize(bytes.size() + 4);
    const std::size_t covered = bytes.size() - 4;
    byteorder::PutBe(bytes.data() + covered, Crc32c(std::span(bytes).first(covered)));
    return bytes;
}

struct DecodeCase {
    const char* name;
    std::vector<std::uint8_t> frame;
    std::uint8_t pdf;
    HostFrame::Kind kind;
    bool usable;
    bool lengthError;
};

TEST(ControlPacketDecoder, TellsRequestsFromWhatItDropsOrAnswersWithErrLen)
{
    const std::uint32_t two[] = {1, 2};
    std::vector<std::uint8_t> badCrc = EncodeReadRequest(Route{1}, ConfigHeader{0, 1, 0, Space::Router, 0});
    badCrc.back() ^= 1;
    std::vector<std::uint8_t> shortWrite = EncodeWriteRequest(Route{1}, ConfigHeader{0, 2, 0, Space::Router, 0}, two);
    shortWrite.resize(shortWrite.size() - 8); // one data dword and the CRC gone
    shortWrite = WithCrc(shortWrite);
    const std::vector<std::uint8_t> response = EncodeReadResponse(Route{1}, ConfigHeader{0, 1, 0, Space::Router, 0}, two);
    const DecodeCase cases[] = {
        {"read request", EncodeReadRequest(Route{1, 3}, ConfigHeader{7, 4, 0, Space::Router, 2}), 1,
         HostFrame::Kind::Read, true, false},
        {"write request", EncodeWriteRequest(Route{1}, ConfigHeader{7, 2, 1, Space::Adapter, 0}, two), 2,
         HostFrame::Kind::Write, true, false},
        {"bad CRC", badCrc, 1, HostFrame::Kind::Unknown, false, false},
        {"runt", {0, 0, 0, 0, 0, 0, 0, 1}, 1, HostFrame::Kind::Unknown, false, false},
        {"not whole dwords", WithCrc({0, 0, 0, 0, 0, 0, 0, 1, 5}), 1, HostFrame::Kind::Unknown, false, false},
        {"read size 0", EncodeReadRequest(Route{1}, ConfigHeader{0, 0, 0, Space::Router, 0}), 1,
         HostFrame::Kind::Read, true, true},
        {"read size 61", EncodeReadRequest(Route{1}, ConfigHeader{0, 61, 0, Space::Router, 0}), 1,
         HostFrame::Kind::Read, true, true},
        {"read request with data", WithCrc({0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0x20, 0, 0, 0, 0, 0}), 1,
         HostFrame::Kind::Read, true, true},
        {"write shorter than its size", shortWrite, 2, HostFrame::Kind::Write, true, true},
        {"a response from the host", response, 1, HostFrame::Kind::Read, false, false},
        {"request without a header", WithCrc({0, 0, 0, 0, 0, 0, 0, 1}), 1, HostFrame::Kind::Read, false, false},
        {"notification", EncodeNotification(Route{1}, false, NotificationFields{7, 3, false, 3}), 3,
         HostFrame::Kind::Notification, true, false},
        {"notification acknowledgement", EncodeNotificationAck(Route{1}), 4, HostFrame::Kind::NotificationAck, true,
         false},
        {"unknown PDF", EncodeNotificationAck(Route{1}), 12, HostFrame::Kind::Unknown, false, false},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const HostFrame decoded = DecodeHostFrame(c.frame, c.pdf);
        EXPECT_EQ(decoded.problem.empty(), c.usable) << decoded.problem;
        if (c.usable) {
            EXPECT_EQ(decoded.kind, c.kind);
            EXPECT_EQ(decoded.lengthError, c.lengthError);
        }
    }
    const HostFrame read = DecodeHostFrame(cases[0].frame, 1);
    EXPECT_EQ(read.route, (Route{1, 3}));
    EXPECT_EQ(read.header.address, 7);
    EXPECT_EQ(read.header.size, 4);
    EXPECT_EQ(read.header.sequence, 2);
    const HostFrame write = DecodeHostFrame(cases[1].frame, 2);
    EXPECT_EQ(write.data, (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(write.header.space, Space::Adapter);
}

// The event log's line for each kind of packet, with its fields; the largest route levels too.
TEST(ControlPacketDescription, NamesTheKindAndItsFields)
{
    const Route route{3, 1};
    const Route widest{255, 255, 255, 255, 255, 255, 255};
    const ConfigHeader header{0x1FFF, 60, 63, Space::Adapter, 3};
    const std::uint32_t dword = 0xDEADBEEF;
    NotificationFields notification;
    notification.eventCode = static_cast<std::uint8_t>(EventCode::HP_ACK);
    notification.eventInfo = 5;
    notification.sq = true;
    notification.plug = 2;
    const auto pdf = [](Pdf value) { return static_cast<std::uint8_t>(value); };
    const struct {
        std::vector<std::uint8_t> packet;
        std::uint8_t pdf;
        const char* text;
    } cases[] = {
        {EncodeReadRequest(route, header), pdf(Pdf::Read),
         "read request [0 0 0 0 0 1 3] adapter space, adapter 63, address 8191, 60 dwords, sequence 3"},
        {EncodeReadResponse(widest, {4, 1, 2, Space::Router, 0}, std::span(&dword, 1)), pdf(Pdf::Read),
         "read response [255 255 255 255 255 255 255, CM] router space, adapter 2, address 4, 1 dwords, sequence 0"},
        {EncodeWriteRequest(route, {9, 1, 0, Space::Path, 1}, std::span(&dword, 1)), pdf(Pdf::Write),
         "write request [0 0 0 0 0 1 3] path space, adapter 0, address 9, 1 dwords, sequence 1"},
        {EncodeWriteResponse(route, {9, 1, 7, Space::Counters, 2}), pdf(Pdf::Write),
         "write response [0 0 0 0 0 1 3, CM] counters space, adapter 7, address 9, 1 dwords, sequence 2"},
        {EncodeNotification(route, true, notification), pdf(Pdf::Notification),
         "notification [0 0 0 0 0 1 3, CM] HP_ACK, info 5, plug 2, Sq"},
        {EncodeNotificationAck(route), pdf(Pdf::NotificationAck), "notification acknowledgement [0 0 0 0 0 1 3]"},
        {EncodeEnhancedNotificationAck(route, true), pdf(Pdf::EnhancedNotificationAck),
         "enhanced notification acknowledgement [0 0 0 0 0 1 3]"},
        {EncodeHotPlugEvent(route, 5, true), pdf(Pdf::HotPlugEvent), "hot unplug event [0 0 0 0 0 1 3, CM] adapter 5"},
        {EncodeHotPlugEvent(route, 4, false), pdf(Pdf::HotPlugEvent), "hot plug event [0 0 0 0 0 1 3, CM] adapter 4"},
        {EncodeNotificationAck(route), pdf(Pdf::InterDomainRequest), "inter-domain packet [0 0 0 0 0 1 3]"},
        {EncodeNotificationAck(route), 13, "packet with PDF 13 [0 0 0 0 0 1 3], 12 bytes"},
        {EncodeNotificationAck(route), pdf(Pdf::Read), "packet with PDF 1 [0 0 0 0 0 1 3], 12 bytes"},
        {{1, 2, 3}, 2, "runt frame of 3 bytes, PDF 2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DescribePacket(c.packet, c.pdf), c.text);
}

TEST(Routes, ReadAsTheTopologyIdAndTheSevenNumberText)
{
    const Route route{3, 1};
    EXPECT_EQ(route.depth(), 2u);
    EXPECT_EQ(route.value(), 0x103u);
    EXPECT_EQ(route.value(true), 0x8000000000000103ULL);
    EXPECT_EQ(route.text(), "0 0 0 0 0 1 3");
    EXPECT_EQ(route.parent(), Route{3});
    EXPECT_EQ(Route{3}.child(1), route);
    EXPECT_EQ((Route{1, 0, 3}).depth(), 1u) << "the first 0 ends a route";
    std::uint8_t bytes[8];
    route.toBytes(bytes, true);
    EXPECT_EQ(Route::FromBytes(bytes), route) << "the CM bit is no part of the route";
}

} // namespace
