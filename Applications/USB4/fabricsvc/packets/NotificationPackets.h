#pragma once
// Notifications that routers raise, and the two acknowledgements the
// connection manager answers them with.

#include "fabricsvc/packets/ControlPacket.h"
#include "fabricsvc/packets/PacketTypes.h"

class ConfigPacketNotification : public FixedLengthPacket
{
public:
    ConfigPacketNotification();
    // Event info keeps its low 6 bits, plug its low 2, sequence its low bit.
    ConfigPacketNotification(RouteString const& route, EUSB4EventCode eventCode, unsigned char eventInfo,
                             unsigned char plug, unsigned char sequence);
    ConfigPacketNotification(RouteString const& route, EUSB4EventCode eventCode, unsigned char eventInfo,
                             unsigned char plug, unsigned char sequence, unsigned int crc);
    ConfigPacketNotification(RouteString const& route, EUSB4EventCode eventCode, unsigned char eventInfo);
    ConfigPacketNotification(RouteString const& route, EUSB4EventCode eventCode, unsigned char eventInfo,
                             unsigned int crc);
    ConfigPacketNotification(void const* data, unsigned int length);

    EUSB4TrafficObjectType Type() const override { return USB4_NOTIFICATION; }
    CSafeString ToString() const override;

    EUSB4EventCode EventCode() const;
    unsigned char EventInfo() const;
    unsigned char Plug() const;
    unsigned char Sequence() const;

    void SetRouteString(RouteString const& route);
    void SetEventCode(EUSB4EventCode eventCode);
    void SetEventInfo(unsigned char eventInfo);
    void SetPlug(unsigned char plug);
    void SetSequence(unsigned char sequence);
};

// Route string and CRC only; the CM bit is always clear.
class ConfigPacketNotifAck : public FixedLengthPacket
{
public:
    ConfigPacketNotifAck();
    explicit ConfigPacketNotifAck(RouteString const& route);
    ConfigPacketNotifAck(RouteString const& route, unsigned int crc);
    ConfigPacketNotifAck(void const* data, unsigned int length);

    EUSB4TrafficObjectType Type() const override { return USB4_NOTIFICATION_ACK; }
    CSafeString ToString() const override;
};

class ConfigPacketEnhancedNotifAck : public FixedLengthPacket
{
public:
    ConfigPacketEnhancedNotifAck();
    // The low bit of sequence is the Sq bit acknowledged.
    ConfigPacketEnhancedNotifAck(RouteString const& route, unsigned char sequence);
    ConfigPacketEnhancedNotifAck(RouteString const& route, unsigned char sequence, unsigned int crc);
    ConfigPacketEnhancedNotifAck(void const* data, unsigned int length);

    EUSB4TrafficObjectType Type() const override { return USB4_ENHANCED_NOTIFICATION_ACK; }
    CSafeString ToString() const override;

    unsigned char Sequence() const;
};
