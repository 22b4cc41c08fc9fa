#include "fabricsvc/packets/DataPacket.h"
#include "fabricsvc/packets/NotificationPackets.h"
#include "fabricsvc/packets/PlugEventPacket.h"
#include "fabricsvc/packets/ReadWritePackets.h"
#include "fabricsvc/traffic/DescriptorLayout.h"
#include "fabricsvc/traffic/TrafficGenerator.h"
#include "fabricsvc/traffic/TrafficParameters.h"

#include "FabricTestSupport.h"

namespace {

const RouteString kTrafficGeneratorRoute(1, 2, 0, 0, 0, 0, 0);

ReadRequestParameters ReadOf(unsigned short address)
{
    ReadRequestParameters read;
    read.m_routeString = kTrafficGeneratorRoute;
    read.m_address = address;
    read.m_size = 1;
    read.m_configurationSpace = USB4_ROUTER_CONFIGURATION_SPACE;
    read.m_adapterNumber = 0;
    read.m_sequenceNumber = 2;
    return read;
}

TransmitDescriptorParameters TransmitOf(unsigned short length)
{
    TransmitDescriptorParameters tx;
    tx.m_address = 0x4000;
    tx.m_dataLength = length;
    tx.m_sofPdf = PDF_READ;
    tx.m_eofPdf = PDF_READ;
    tx.m_requestStatus = true;
    tx.m_interruptEnable = true;
    tx.m_offset = 4;
    return tx;
}

TEST(TrafficGeneratorTest, SettingsBuildTheObjectOfTheirKind)
{
    const ReadRequestParameters read = ReadOf(0x55);
    const auto packet = TrafficGenerator::Generate(&read, false);
    auto const* request = dynamic_cast<ConfigPacketReadRequest const*>(packet.get());
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->Address(), 0x55);
    EXPECT_EQ(request->SequenceNumber(), 2);
    EXPECT_EQ(request->GetRouteString(), kTrafficGeneratorRoute);
    EXPECT_EQ(request->CRC(), request->ExpectedCRC());

    HotPlugEventParameters plug;
    plug.m_routeString = kTrafficGeneratorRoute;
    plug.m_adapterNumber = 3;
    plug.m_unplug = true;
    const auto plugPacket = TrafficGenerator::Generate(&plug, false);
    auto const* event = dynamic_cast<ConfigPacketPlugEvent const*>(plugPacket.get());
    ASSERT_NE(event, nullptr);

    DataPacketParameters data;
    data.m_pattern = WALKING_ONE;
    data.m_length = 3;
    EXPECT_EQ(ImageOf(*TrafficGenerator::Generate(&data, true)), (std::vector<std::uint8_t>{1, 2, 4}));
}

TEST(TrafficGeneratorTest, ExplicitCrcFlagSendsAZeroCrc)
{
    const ReadRequestParameters read = ReadOf(1);
    NotificationAcknowledgementPacketParameters ack;
    ack.m_routeString = kTrafficGeneratorRoute;
    for (TrafficParameters const* parameters : {static_cast<TrafficParameters const*>(&read),
                                                static_cast<TrafficParameters const*>(&ack)}) {
        const auto packet = TrafficGenerator::Generate(parameters, true);
        auto const* control = dynamic_cast<ControlPacket const*>(packet.get());
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->CRC(), 0u);
        EXPECT_NE(control->ExpectedCRC(), 0u);
    }
}

TEST(TrafficGeneratorTest, KindAndClassMustAgree)
{
    TransmitDescriptorParameters tx = TransmitOf(16);
    tx.m_type = USB4_RECEIVE_DESCRIPTOR;
    EXPECT_EQ(TrafficGenerator::Generate(&tx, false), nullptr);
    tx.m_type = USB4_INTER_DOMAIN;
    EXPECT_EQ(TrafficGenerator::Generate(&tx, false), nullptr);
    EXPECT_EQ(TrafficGenerator::Generate(nullptr, false), nullptr);
}

TEST(TrafficGeneratorTest, ReceiveSettingsAskForDescriptorDone)
{
    ReceiveDescriptorParameters rx;
    rx.m_address = 0x8000;
    rx.m_dataLength = 4096;
    rx.m_requestStatus = true;
    const auto object = TrafficGenerator::Generate(&rx, false);
    auto const* descriptor = dynamic_cast<ReceiveDescriptor const*>(object.get());
    ASSERT_NE(descriptor, nullptr);
    EXPECT_TRUE(descriptor->DescriptorDone());
    EXPECT_FALSE(descriptor->RequestStatus());
}

TEST(TrafficGeneratorTest, PairFromSettings)
{
    const ReadRequestParameters read = ReadOf(9);
    const TransmitDescriptorParameters tx = TransmitOf(16);
    const auto pair = TrafficGenerator::Generate(&tx, &read, false);
    ASSERT_NE(dynamic_cast<TxTrafficPair const*>(pair.get()), nullptr);
    BufferedTrafficPair const* buffered = pair->GetBufferedTrafficPair();
    EXPECT_EQ(buffered->m_packetBuffer, pair->GetPacket()->ObjectBuffer());
    EXPECT_EQ(buffered->m_packetLength, 16u);
    EXPECT_EQ(buffered->m_descriptorLength, 16u);
    EXPECT_EQ(buffered->m_offset, 4);
    EXPECT_EQ(pair->GetDescriptor()->EOFPDF(), PDF_READ);

    // Descriptor settings in the packet's place, or the other way round, build nothing.
    EXPECT_EQ(TrafficGenerator::Generate(&tx, &tx, false), nullptr);
    EXPECT_EQ(TrafficGenerator::Generate(&read, &read, false), nullptr);
}

TEST(TrafficGeneratorTest, BytesBuildEveryKindButInterDomainAndHeaders)
{
    const auto bytes = ImageOf(ConfigPacketNotification(kTrafficGeneratorRoute, ERR_CONN, 1));
    EXPECT_EQ(TrafficGenerator::Generate(USB4_NOTIFICATION, bytes.data(), 16)->Type(), USB4_NOTIFICATION);
    EXPECT_EQ(TrafficGenerator::Generate(USB4_ROUTE_STRING, bytes.data(), 16)->Type(), USB4_ROUTE_STRING);
    EXPECT_EQ(TrafficGenerator::Generate(USB4_TRANSMIT_DESCRIPTOR, bytes.data(), 16)->Type(), USB4_TRANSMIT_DESCRIPTOR);
    EXPECT_EQ(TrafficGenerator::Generate(USB4_INTER_DOMAIN, bytes.data(), 16), nullptr);
    EXPECT_EQ(TrafficGenerator::Generate(USB4_HEADER, bytes.data(), 16), nullptr);
}

TEST(TrafficGeneratorTest, PairsRefuseMissingObjects)
{
    EXPECT_EQ(ThrownText([] { TxTrafficPair(std::make_unique<TransmitDescriptor>().release(), nullptr); }),
              "Attempted to construct TX Traffic Pair with null packet.");
    EXPECT_EQ(ThrownText([] { RxTrafficPair(nullptr, std::make_unique<DataPacket>(FIXED_BYTE, 1, 0).release()); }),
              "Attempted to construct RX Traffic Pair with null descriptor.");
}

} // namespace
