#include "fabricsvc/traffic/TrafficPair.h"

#include "fabricsvc/packets/DataPacket.h"
#include "fabricsvc/packets/InterDomainPacket.h"
#include "fabricsvc/packets/NotificationPackets.h"
#include "fabricsvc/packets/PacketLayout.h"
#include "fabricsvc/packets/PlugEventPacket.h"
#include "fabricsvc/packets/ReadWritePackets.h"
#include "groundwork/DoThrow.h"

#include <array>

namespace {

// The messages of one direction.
struct PairTexts
{
    char const* nullDescriptor;
    char const* nullPacket;
    char const* noRouteString;
    char const* invalidPdf;
};

template <typename Descriptor>
constexpr PairTexts kPairTexts{};

template <>
constexpr PairTexts kPairTexts<ReceiveDescriptor>{
    "Attempted to construct RX Traffic Pair with null descriptor.",
    "Attempted to construct RX Traffic Pair with null packet.",
    "Could not construct Control Packet. Received Packet Info cannot contain a Route String.",
    "Received Control Packet with Invalid EOF PDF: 0x%X"};

template <>
constexpr PairTexts kPairTexts<TransmitDescriptor>{
    "Attempted to construct TX Traffic Pair with null descriptor.",
    "Attempted to construct TX Traffic Pair with null packet.",
    "Could not construct Control Packet. Transmitted Packet Info cannot contain a Route String.",
    "Attempted to Transmit Control Packet with Invalid EOF PDF: 0x%X"};

using PacketFromBytes = std::unique_ptr<IUSB4Packet> (*)(void const*, unsigned int);

template <typename Packet>
std::unique_ptr<IUSB4Packet> Build(void const* bytes, unsigned int length)
{
    return std::make_unique<Packet>(bytes, length);
}

// The control packet class of a ring 0 frame by its EOF PDF; the CM bit of the
// route string tells a response from a request.
struct ControlFrameKind
{
    EUSB4ControlProtocol pdf;
    PacketFromBytes request;
    PacketFromBytes response;
};

constexpr std::array kControlFrames{
    ControlFrameKind{PDF_READ, &Build<ConfigPacketReadRequest>, &Build<ConfigPacketReadResponse>},
    ControlFrameKind{PDF_WRITE, &Build<ConfigPacketWriteRequest>, &Build<ConfigPacketWriteResponse>},
    ControlFrameKind{PDF_NOTIFICATION, &Build<ConfigPacketNotification>, &Build<ConfigPacketNotification>},
    ControlFrameKind{PDF_NOTIFICATION_ACK, &Build<ConfigPacketNotifAck>, &Build<ConfigPacketNotifAck>},
    ControlFrameKind{PDF_HOT_PLUG, &Build<ConfigPacketPlugEvent>, &Build<ConfigPacketPlugEvent>},
    ControlFrameKind{PDF_INTER_DOMAIN_REQUEST, &Build<ConfigPacketInterDomain>, &Build<ConfigPacketInterDomain>},
    ControlFrameKind{PDF_INTER_DOMAIN_RESPONSE, &Build<ConfigPacketInterDomain>, &Build<ConfigPacketInterDomain>},
    ControlFrameKind{PDF_ENHANCED_NOTIFICATION_ACK, &Build<ConfigPacketEnhancedNotifAck>,
                     &Build<ConfigPacketEnhancedNotifAck>},
};

std::unique_ptr<IUSB4Packet> BuildControlPacket(PairTexts const& texts, EUSB4ControlProtocol eofPdf, void const* bytes,
                                unsigned int length)
{
    if (bytes == nullptr || length < control_packet::kRouteBytes)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, texts.noRouteString);
    const bool fromRouter =
        (static_cast<std::uint8_t const*>(bytes)[control_packet::kCmByte] & control_packet::kCmBit) != 0;
    for (ControlFrameKind const& kind : kControlFrames)
        if (kind.pdf == eofPdf)
            return (fromRouter ? kind.response : kind.request)(bytes, length);
    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, texts.invalidPdf, unsigned(eofPdf));
}

} // namespace

template <typename Descriptor>
TrafficPairOf<Descriptor>::TrafficPairOf(Descriptor* descriptor, IUSB4Packet* packet)
{
    // Both are owned from here on, whatever is refused.
    m_descriptor.reset(descriptor);
    m_packet.reset(packet);
    if (descriptor == nullptr)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, kPairTexts<Descriptor>.nullDescriptor);
    if (packet == nullptr)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, kPairTexts<Descriptor>.nullPacket);
    Fill();
}

template <typename Descriptor>
TrafficPairOf<Descriptor>::TrafficPairOf(void const* descriptorBytes, unsigned int descriptorLength,
                                         void const* packetBytes, unsigned int packetLength, unsigned short ringNumber)
{
    GenerateFromBuffers(descriptorBytes, descriptorLength, packetBytes, packetLength, ringNumber);
}

template <typename Descriptor>
TrafficPairOf<Descriptor>::TrafficPairOf(BufferedTrafficPair const& buffered, unsigned short ringNumber)
    : TrafficPairOf(buffered.m_descriptorBuffer, buffered.m_descriptorLength, buffered.m_packetBuffer,
                    buffered.m_packetLength, ringNumber)
{
}

template <typename Descriptor>
void TrafficPairOf<Descriptor>::GenerateFromBuffers(void const* descriptorBytes, unsigned int descriptorLength,
                                                    void const* packetBytes, unsigned int packetLength,
                                                    unsigned short ringNumber)
{
    m_packet.reset();
    m_descriptor.reset();
    m_buffered = BufferedTrafficPair{};
    m_descriptor = std::make_unique<Descriptor>(descriptorBytes, descriptorLength);
    if (ringNumber != 0)
        m_packet = std::make_unique<DataPacket>(packetBytes, packetLength);
    else
        m_packet = BuildControlPacket(kPairTexts<Descriptor>, m_descriptor->EOFPDF(), packetBytes, packetLength);
    Fill();
}

template <typename Descriptor>
void TrafficPairOf<Descriptor>::Fill()
{
    auto const* descriptorImage = static_cast<std::uint8_t const*>(m_descriptor->ObjectBuffer());
    m_buffered.m_packetBuffer = static_cast<std::uint8_t const*>(m_packet->ObjectBuffer());
    m_buffered.m_packetLength = m_packet->ObjectLength();
    m_buffered.m_offset = descriptorImage[11];
    m_buffered.m_descriptorBuffer = descriptorImage;
    m_buffered.m_descriptorLength = m_descriptor->ObjectLength();
}

template class TrafficPairOf<ReceiveDescriptor>;
template class TrafficPairOf<TransmitDescriptor>;

IUSB4Packet* RxTrafficPair::GetPacket() const
{
    if (!m_packet)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Could not get packet from RX Traffic Pair: RX Traffic Pair has no packet.");
    return m_packet.get();
}

IDescriptor* RxTrafficPair::GetDescriptor() const
{
    if (!m_descriptor)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Could not get descriptor from RX Traffic Pair: RX Traffic Pair has no descriptor.");
    return m_descriptor.get();
}

