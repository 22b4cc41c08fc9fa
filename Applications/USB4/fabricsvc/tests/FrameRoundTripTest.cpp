#include "fabricsvc/packets/DataPacket.h"
#include "fabricsvc/packets/InterDomainPacket.h"
#include "fabricsvc/packets/NotificationPackets.h"
#include "fabricsvc/packets/PlugEventPacket.h"
#include "fabricsvc/packets/ReadWritePackets.h"
#include "fabricsvc/traffic/TrafficGenerator.h"

#include "FabricTestSupport.h"

#include <functional>

namespace {

const RouteString kFrameRoundTripRoute(2, 3, 0, 0, 0, 0, 0);
const unsigned int kData[3] = {0x11111111, 0x22222222, 0x33333333};

// A frame as a ring carries it: a descriptor naming the PDF, and the packet bytes.
struct Frame
{
    std::vector<std::uint8_t> descriptor;
    std::vector<std::uint8_t> packet;
};

Frame FrameOf(ITrafficObject const& packet, EUSB4ControlProtocol pdf)
{
    const ReceiveDescriptor descriptor(0x1000, (unsigned short)packet.ObjectLength(), pdf, pdf, false, false, true,
                                       false, 0);
    return {ImageOf(descriptor), ImageOf(packet)};
}

std::unique_ptr<ITrafficPair> Parse(Frame const& frame, RingID ring = {RingID::RECEIVE, 0})
{
    return TrafficGenerator::Generate(ring, frame.descriptor.data(), (unsigned int)frame.descriptor.size(),
                                      frame.packet.data(), (unsigned int)frame.packet.size());
}

struct PdfCase
{
    char const* name;
    EUSB4ControlProtocol pdf;
    std::function<std::unique_ptr<IUSB4Packet>()> build;
    EUSB4TrafficObjectType parsedAs;
};

TEST(FrameRoundTripTest, EachControlPacketComesBackFromItsFrame)
{
    const PdfCase cases[] = {
        {"read request", PDF_READ,
         [] { return std::make_unique<ConfigPacketReadRequest>(kFrameRoundTripRoute, 0x20, 2, 1, USB4_ADAPTER_CONFIGURATION_SPACE, 3); },
         USB4_READ_REQUEST},
        {"read response", PDF_READ,
         [] {
             return std::make_unique<ConfigPacketReadResponse>(kFrameRoundTripRoute, 0x20, 3, 1, USB4_ADAPTER_CONFIGURATION_SPACE, 3,
                                                               kData);
         },
         USB4_READ_RESPONSE},
        {"write request", PDF_WRITE,
         [] {
             return std::make_unique<ConfigPacketWriteRequest>(kFrameRoundTripRoute, 0x7, 2, 0, USB4_ROUTER_CONFIGURATION_SPACE, 2,
                                                               kData);
         },
         USB4_WRITE_REQUEST},
        {"write response", PDF_WRITE,
         [] { return std::make_unique<ConfigPacketWriteResponse>(kFrameRoundTripRoute, 0x7, 2, 0, USB4_ROUTER_CONFIGURATION_SPACE, 2); },
         USB4_WRITE_RESPONSE},
        {"notification", PDF_NOTIFICATION,
         [] { return std::make_unique<ConfigPacketNotification>(kFrameRoundTripRoute, ERR_ADDR, 4, 0, 1); }, USB4_NOTIFICATION},
        {"notification acknowledgement", PDF_NOTIFICATION_ACK,
         [] { return std::make_unique<ConfigPacketNotifAck>(kFrameRoundTripRoute); }, USB4_NOTIFICATION_ACK},
        {"hot plug event", PDF_HOT_PLUG, [] { return std::make_unique<ConfigPacketPlugEvent>(kFrameRoundTripRoute, 3, true); },
         USB4_HOT_PLUG_EVENT},
        {"inter-domain request", PDF_INTER_DOMAIN_REQUEST,
         [] { return std::make_unique<ConfigPacketInterDomain>(kFrameRoundTripRoute, 3, kData); }, USB4_INTER_DOMAIN},
        {"inter-domain response", PDF_INTER_DOMAIN_RESPONSE,
         [] { return std::make_unique<ConfigPacketInterDomain>(RouteString(2, 3, 0, 0, 0, 0, 0, true), 1, kData); },
         USB4_INTER_DOMAIN},
        {"enhanced notification acknowledgement", PDF_ENHANCED_NOTIFICATION_ACK,
         [] { return std::make_unique<ConfigPacketEnhancedNotifAck>(kFrameRoundTripRoute, 1); }, USB4_ENHANCED_NOTIFICATION_ACK},
    };
    for (PdfCase const& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<IUSB4Packet> sent = c.build();
        const Frame frame = FrameOf(*sent, c.pdf);
        const std::unique_ptr<ITrafficPair> pair = Parse(frame);
        ASSERT_NE(pair, nullptr);
        IUSB4Packet const* received = pair->GetPacket();
        EXPECT_EQ(received->Type(), c.parsedAs);
        EXPECT_EQ(ImageOf(*received), frame.packet);
        EXPECT_EQ(received->ToString(), sent->ToString());
        auto const* control = dynamic_cast<ControlPacket const*>(received);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->CRC(), control->ExpectedCRC());
        EXPECT_EQ(pair->GetDescriptor()->EOFPDF(), c.pdf);
    }
}

TEST(FrameRoundTripTest, UnknownPdfIsRefusedWithItsValue)
{
    const Frame frame = FrameOf(ConfigPacketNotifAck(kFrameRoundTripRoute), PDF_NONE);
    EXPECT_EQ(ThrownText([&] { Parse(frame); }), "Received Control Packet with Invalid EOF PDF: 0x0");
    const Frame nine = FrameOf(ConfigPacketNotifAck(kFrameRoundTripRoute), EUSB4ControlProtocol(9));
    EXPECT_EQ(ThrownText([&] { Parse(nine, {RingID::TRANSMIT, 0}); }),
              "Attempted to Transmit Control Packet with Invalid EOF PDF: 0x9");
}

TEST(FrameRoundTripTest, TooShortForARouteStringIsRefusedFirst)
{
    Frame frame = FrameOf(ConfigPacketNotifAck(kFrameRoundTripRoute), PDF_NONE);
    frame.packet.resize(7);
    EXPECT_EQ(ThrownText([&] { Parse(frame); }),
              "Could not construct Control Packet. Received Packet Info cannot contain a Route String.");
    EXPECT_EQ(ThrownText([&] { Parse(frame, {RingID::TRANSMIT, 0}); }),
              "Could not construct Control Packet. Transmitted Packet Info cannot contain a Route String.");
}

TEST(FrameRoundTripTest, CmBitTellsResponseFromRequest)
{
    std::vector<std::uint8_t> bytes(12, 0);
    bytes[11] = 0x01;
    Frame frame{ImageOf(ReceiveDescriptor(0, 12, PDF_READ, PDF_READ, false, false, true, false, 0)), {}};
    bytes.resize(16);
    frame.packet = bytes;
    EXPECT_EQ(Parse(frame)->GetPacket()->Type(), USB4_READ_REQUEST);
    // A response needs one data dword.
    frame.packet.resize(20);
    frame.packet[0] = 0x80;
    frame.packet[10] = 0x20; // Read Size 1
    EXPECT_EQ(Parse(frame)->GetPacket()->Type(), USB4_READ_RESPONSE);
}

TEST(FrameRoundTripTest, DataRingsCarryDataPackets)
{
    const Frame frame = FrameOf(ConfigPacketNotifAck(kFrameRoundTripRoute), PDF_NOTIFICATION_ACK);
    const auto pair = Parse(frame, {RingID::RECEIVE, 1});
    auto const* data = dynamic_cast<DataPacket const*>(pair->GetPacket());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(ImageOf(*data), frame.packet);
}

TEST(FrameRoundTripTest, BufferedPairPointsAtTheImages)
{
    const Frame frame = FrameOf(ConfigPacketPlugEvent(kFrameRoundTripRoute, 1, false), PDF_HOT_PLUG);
    const auto pair = Parse(frame);
    BufferedTrafficPair const* buffered = pair->GetBufferedTrafficPair();
    EXPECT_EQ(buffered->m_packetBuffer, pair->GetPacket()->ObjectBuffer());
    EXPECT_EQ(buffered->m_packetLength, 16u);
    EXPECT_EQ(buffered->m_descriptorBuffer, pair->GetDescriptor()->ObjectBuffer());
    EXPECT_EQ(buffered->m_descriptorLength, 16u);

    // The same bytes again, through the buffered form.
    const auto again = TrafficGenerator::Generate(RingID{RingID::RECEIVE, 0}, *buffered);
    EXPECT_EQ(ImageOf(*again->GetPacket()), frame.packet);
    EXPECT_EQ(TrafficGenerator::Generate(RingID{2, 0}, *buffered), nullptr);
}

TEST(FrameRoundTripTest, AFailedDecodeKeepsTheNewDescriptorOnly)
{
    const Frame good = FrameOf(ConfigPacketNotifAck(kFrameRoundTripRoute), PDF_NOTIFICATION_ACK);
    RxTrafficPair pair(good.descriptor.data(), 16, good.packet.data(), (unsigned int)good.packet.size(), 0);
    const Frame bad = FrameOf(ConfigPacketNotifAck(kFrameRoundTripRoute), EUSB4ControlProtocol(12));
    EXPECT_THROW(pair.GenerateFromBuffers(bad.descriptor.data(), 16, bad.packet.data(), 12, 0), ZelRunTimeException);
    EXPECT_EQ(pair.GetDescriptor()->EOFPDF(), 12);
    EXPECT_EQ(ThrownText([&] { pair.GetPacket(); }),
              "Could not get packet from RX Traffic Pair: RX Traffic Pair has no packet.");
}

} // namespace
