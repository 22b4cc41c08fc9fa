#include "fabricsvc/traffic/TrafficGenerator.h"

#include "fabricsvc/packets/DataPacket.h"
#include "fabricsvc/packets/InterDomainPacket.h"
#include "fabricsvc/packets/NotificationPackets.h"
#include "fabricsvc/packets/PlugEventPacket.h"
#include "fabricsvc/packets/ReadWritePackets.h"
#include "fabricsvc/traffic/TrafficParameters.h"

#include <type_traits>

namespace {

template <typename Object>
std::unique_ptr<ITrafficObject> FromBytes(void const* bytes, unsigned int length)
{
    return std::make_unique<Object>(bytes, length);
}

// Builds a control packet with the computed CRC, or with a CRC field of 0.
template <typename Packet, typename... Args>
std::unique_ptr<ITrafficObject> BuildPacket(bool explicitCrc, Args const&... args)
{
    if (explicitCrc)
        return std::make_unique<Packet>(args..., 0u);
    return std::make_unique<Packet>(args...);
}

template <typename Parameters>
Parameters const* As(TrafficParameters const* parameters)
{
    return dynamic_cast<Parameters const*>(parameters);
}

// The read and write kinds; responses and write requests also take their data.
template <typename Packet, typename Parameters>
std::unique_ptr<ITrafficObject> ReadWrite(TrafficParameters const* parameters, bool explicitCrc)
{
    auto const* p = As<Parameters>(parameters);
    if (p == nullptr)
        return nullptr;
    if constexpr (std::is_base_of_v<ControlPacketReadWriteDataParameters, Parameters>)
        return BuildPacket<Packet>(explicitCrc, p->m_routeString, p->m_address, p->m_size, p->m_adapterNumber,
                                   p->m_configurationSpace, p->m_sequenceNumber, p->m_data);
    else
        return BuildPacket<Packet>(explicitCrc, p->m_routeString, p->m_address, p->m_size, p->m_adapterNumber,
                                   p->m_configurationSpace, p->m_sequenceNumber);
}

} // namespace

std::unique_ptr<ITrafficObject> TrafficGenerator::Generate(EUSB4TrafficObjectType type, void const* bytes,
                                                           unsigned int length)
{
    switch (type) {
    case USB4_DATA_PACKET: return FromBytes<DataPacket>(bytes, length);
    case USB4_READ_REQUEST: return FromBytes<ConfigPacketReadRequest>(bytes, length);
    case USB4_READ_RESPONSE: return FromBytes<ConfigPacketReadResponse>(bytes, length);
    case USB4_WRITE_REQUEST: return FromBytes<ConfigPacketWriteRequest>(bytes, length);
    case USB4_WRITE_RESPONSE: return FromBytes<ConfigPacketWriteResponse>(bytes, length);
    case USB4_HOT_PLUG_EVENT: return FromBytes<ConfigPacketPlugEvent>(bytes, length);
    case USB4_NOTIFICATION: return FromBytes<ConfigPacketNotification>(bytes, length);
    case USB4_NOTIFICATION_ACK: return FromBytes<ConfigPacketNotifAck>(bytes, length);
    case USB4_ENHANCED_NOTIFICATION_ACK: return FromBytes<ConfigPacketEnhancedNotifAck>(bytes, length);
    case USB4_TRANSMIT_DESCRIPTOR: return FromBytes<TransmitDescriptor>(bytes, length);
    case USB4_RECEIVE_DESCRIPTOR: return FromBytes<ReceiveDescriptor>(bytes, length);
    case USB4_ROUTE_STRING: return FromBytes<RouteString>(bytes, length);
    default: return nullptr;
    }
}

std::unique_ptr<ITrafficPair> TrafficGenerator::Generate(RingID ring, void const* descriptorBytes,
                                                         unsigned int descriptorLength, void const* packetBytes,
                                                         unsigned int packetLength)
{
    if (ring.direction == RingID::TRANSMIT)
        return std::make_unique<TxTrafficPair>(descriptorBytes, descriptorLength, packetBytes, packetLength,
                                               ring.number);
    if (ring.direction == RingID::RECEIVE)
        return std::make_unique<RxTrafficPair>(descriptorBytes, descriptorLength, packetBytes, packetLength,
                                               ring.number);
    return nullptr;
}

std::unique_ptr<ITrafficPair> TrafficGenerator::Generate(RingID ring, BufferedTrafficPair const& buffered)
{
    return Generate(ring, buffered.m_descriptorBuffer, buffered.m_descriptorLength, buffered.m_packetBuffer,
                    buffered.m_packetLength);
}

std::unique_ptr<ITrafficObject> TrafficGenerator::Generate(TrafficParameters const* parameters, bool explicitCrc)
{
    if (parameters == nullptr)
        return nullptr;
    switch (parameters->m_type) {
    case USB4_DATA_PACKET: {
        auto const* p = As<DataPacketParameters>(parameters);
        return p != nullptr ? std::make_unique<DataPacket>(p->m_pattern, p->m_length, p->m_value) : nullptr;
    }
    case USB4_READ_REQUEST: return ReadWrite<ConfigPacketReadRequest, ReadRequestParameters>(parameters, explicitCrc);
    case USB4_READ_RESPONSE:
        return ReadWrite<ConfigPacketReadResponse, ReadResponseParameters>(parameters, explicitCrc);
    case USB4_WRITE_REQUEST:
        return ReadWrite<ConfigPacketWriteRequest, WriteRequestParameters>(parameters, explicitCrc);
    case USB4_WRITE_RESPONSE:
        return ReadWrite<ConfigPacketWriteResponse, WriteResponseParameters>(parameters, explicitCrc);
    case USB4_HOT_PLUG_EVENT: {
        auto const* p = As<HotPlugEventParameters>(parameters);
        return p != nullptr ? BuildPacket<ConfigPacketPlugEvent>(explicitCrc, p->m_routeString, p->m_adapterNumber,
                                                            p->m_unplug)
                            : nullptr;
    }
    case USB4_NOTIFICATION: {
        auto const* p = As<NotificationPacketParameters>(parameters);
        return p != nullptr ? BuildPacket<ConfigPacketNotification>(explicitCrc, p->m_routeString, p->m_eventCode,
                                                               p->m_eventInfo, p->m_plug, p->m_sequence)
                            : nullptr;
    }
    case USB4_NOTIFICATION_ACK: {
        auto const* p = As<NotificationAcknowledgementPacketParameters>(parameters);
        return p != nullptr ? BuildPacket<ConfigPacketNotifAck>(explicitCrc, p->m_routeString) : nullptr;
    }
    case USB4_ENHANCED_NOTIFICATION_ACK: {
        auto const* p = As<EnhancedNotificationAcknowledgementPacketParameters>(parameters);
        return p != nullptr ? BuildPacket<ConfigPacketEnhancedNotifAck>(explicitCrc, p->m_routeString, p->m_sequence)
                            : nullptr;
    }
    case USB4_TRANSMIT_DESCRIPTOR: {
        auto const* p = As<TransmitDescriptorParameters>(parameters);
        return p != nullptr ? std::make_unique<TransmitDescriptor>(p->m_address, p->m_dataLength, p->m_sofPdf,
                                                                   p->m_eofPdf, false, p->m_requestStatus,
                                                                   p->m_interruptEnable, p->m_offset)
                            : nullptr;
    }
    case USB4_RECEIVE_DESCRIPTOR: {
        // The record's request flag asks for Descriptor Done, as the receive rings arm their entries.
        auto const* p = As<ReceiveDescriptorParameters>(parameters);
        return p != nullptr ? std::make_unique<ReceiveDescriptor>(p->m_address, p->m_dataLength, p->m_sofPdf,
                                                                  p->m_eofPdf, false, false, p->m_requestStatus,
                                                                  p->m_interruptEnable, p->m_offset)
                            : nullptr;
    }
    default: return nullptr;
    }
}

std::unique_ptr<ITrafficPair> TrafficGenerator::Generate(TrafficParameters const* descriptorParameters,
                                                         TrafficParameters const* packetParameters, bool explicitCrc)
{
    std::unique_ptr<ITrafficObject> packet = Generate(packetParameters, explicitCrc);
    if (dynamic_cast<IUSB4Packet*>(packet.get()) == nullptr)
        return nullptr;
    std::unique_ptr<ITrafficObject> descriptor = Generate(descriptorParameters, false);
    if (auto* transmit = dynamic_cast<TransmitDescriptor*>(descriptor.get())) {
        descriptor.release();
        return std::make_unique<TxTrafficPair>(transmit, static_cast<IUSB4Packet*>(packet.release()));
    }
    if (auto* receive = dynamic_cast<ReceiveDescriptor*>(descriptor.get())) {
        descriptor.release();
        return std::make_unique<RxTrafficPair>(receive, static_cast<IUSB4Packet*>(packet.release()));
    }
    return nullptr;
}
