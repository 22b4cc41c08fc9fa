#pragma once
// Plain settings from which the traffic generator builds a descriptor or a
// packet. They check nothing: the objects built from them do.

#include "fabricsvc/packets/DataPacket.h"
#include "fabricsvc/packets/PacketTypes.h"
#include "fabricsvc/packets/RouteString.h"

#include <cstdint>

class TrafficParameters
{
public:
    virtual ~TrafficParameters();
    EUSB4TrafficObjectType m_type = USB4_DATA_PACKET;

protected:
    explicit TrafficParameters(EUSB4TrafficObjectType type) : m_type(type) {}
};

class DescriptorParameters : public TrafficParameters
{
public:
    ~DescriptorParameters() override;
    std::uint64_t m_address = 0;
    std::uint16_t m_dataLength = 0;
    EUSB4ControlProtocol m_sofPdf = PDF_NONE;
    EUSB4ControlProtocol m_eofPdf = PDF_NONE;
    std::uint8_t m_offset = 0;
    bool m_interruptEnable = false;
    bool m_requestStatus = false;

protected:
    using TrafficParameters::TrafficParameters;
};

class TransmitDescriptorParameters : public DescriptorParameters
{
public:
    TransmitDescriptorParameters() : DescriptorParameters(USB4_TRANSMIT_DESCRIPTOR) {}
    ~TransmitDescriptorParameters() override;
};

class ReceiveDescriptorParameters : public DescriptorParameters
{
public:
    ReceiveDescriptorParameters() : DescriptorParameters(USB4_RECEIVE_DESCRIPTOR) {}
    ~ReceiveDescriptorParameters() override;
};

class ControlPacketParameters : public TrafficParameters
{
public:
    ~ControlPacketParameters() override;
    RouteString m_routeString;

protected:
    using TrafficParameters::TrafficParameters;
};

class ControlPacketReadWriteParameters : public ControlPacketParameters
{
public:
    ~ControlPacketReadWriteParameters() override;
    std::uint16_t m_address = 0;
    std::uint8_t m_size = 1;
    EUSB4ConfigurationSpace m_configurationSpace = USB4_PATH_CONFIGURATION_SPACE;
    std::uint8_t m_adapterNumber = 0;
    std::uint8_t m_sequenceNumber = 0;

protected:
    using ControlPacketParameters::ControlPacketParameters;
};

class ReadRequestParameters : public ControlPacketReadWriteParameters
{
public:
    ReadRequestParameters() : ControlPacketReadWriteParameters(USB4_READ_REQUEST) {}
    ~ReadRequestParameters() override;
};

class WriteResponseParameters : public ControlPacketReadWriteParameters
{
public:
    WriteResponseParameters() : ControlPacketReadWriteParameters(USB4_WRITE_RESPONSE) {}
    ~WriteResponseParameters() override;
};

class ControlPacketReadWriteDataParameters : public ControlPacketReadWriteParameters
{
public:
    ~ControlPacketReadWriteDataParameters() override;
    // m_size host-order dwords, not owned.
    unsigned int const* m_data = nullptr;

protected:
    using ControlPacketReadWriteParameters::ControlPacketReadWriteParameters;
};

class ReadResponseParameters : public ControlPacketReadWriteDataParameters
{
public:
    ReadResponseParameters() : ControlPacketReadWriteDataParameters(USB4_READ_RESPONSE) {}
    ~ReadResponseParameters() override;
};

class WriteRequestParameters : public ControlPacketReadWriteDataParameters
{
public:
    WriteRequestParameters() : ControlPacketReadWriteDataParameters(USB4_WRITE_REQUEST) {}
    ~WriteRequestParameters() override;
};

class HotPlugEventParameters : public ControlPacketParameters
{
public:
    HotPlugEventParameters() : ControlPacketParameters(USB4_HOT_PLUG_EVENT) {}
    ~HotPlugEventParameters() override;
    std::uint8_t m_adapterNumber = 0;
    bool m_unplug = false;
};

class NotificationPacketParameters : public ControlPacketParameters
{
public:
    NotificationPacketParameters() : ControlPacketParameters(USB4_NOTIFICATION) {}
    ~NotificationPacketParameters() override;
    EUSB4EventCode m_eventCode = ERR_CONN;
    std::uint8_t m_eventInfo = 0;
    std::uint8_t m_plug = 0;
    std::uint8_t m_sequence = 0;
};

class NotificationAcknowledgementPacketParameters : public ControlPacketParameters
{
public:
    NotificationAcknowledgementPacketParameters() : ControlPacketParameters(USB4_NOTIFICATION_ACK) {}
    ~NotificationAcknowledgementPacketParameters() override;
};

class EnhancedNotificationAcknowledgementPacketParameters : public ControlPacketParameters
{
public:
    EnhancedNotificationAcknowledgementPacketParameters() : ControlPacketParameters(USB4_ENHANCED_NOTIFICATION_ACK) {}
    ~EnhancedNotificationAcknowledgementPacketParameters() override;
    std::uint8_t m_sequence = 0;
};

class DataPacketParameters : public TrafficParameters
{
public:
    DataPacketParameters() : TrafficParameters(USB4_DATA_PACKET) {}
    ~DataPacketParameters() override;
    EDataPacketPattern m_pattern = NO_PATTERN;
    std::uint32_t m_length = 0;
    std::uint64_t m_value = 0;
};
