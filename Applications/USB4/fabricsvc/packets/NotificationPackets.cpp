#include "fabricsvc/packets/NotificationPackets.h"

#include "fabricsvc/packets/PacketLayout.h"

namespace cp = control_packet;
namespace nt = control_packet::notification;

namespace {

constexpr ControlPacketTexts kNotificationTexts{
    "Failed to allocate %u bytes for Notification Packet.", nullptr,
    "Internal Error: Tried to set Notification Packet buffer with null data.",
    "Internal Error: Buffer is not big enough to contain a Notification Packet (Got Buffer of %u bytes, Need %u bytes "
    "to store a Notification Packet).",
    "Internal Error: Buffer is not big enough to contain a Notification Packet (Got Buffer of %u bytes, Need %u bytes "
    "to store a Notification Packet)."};

constexpr ControlPacketTexts kNotifAckTexts{
    "Failed to allocate %u bytes for Notification Acknowledgement Packet.", nullptr,
    "Internal Error: Tried to set Notification Acknowledgement Packet buffer with null data.",
    "Internal Error: Buffer is not big enough to contain a Notification Acknowledgement Packet (Got Buffer of %u "
    "bytes, Need %u bytes to store a Notification Acknowledgement Packet).",
    "Internal Error: Buffer is not big enough to contain a Notification Acknowledgement Packet (Got Buffer of %u "
    "bytes, Need %u bytes to store a Notification Acknowledgement Packet)."};

constexpr ControlPacketTexts kEnhancedAckTexts{
    "Failed to allocate memory for Enhanced Notification Acknowledgement Packet.", nullptr,
    "Internal Error: Tried to set Enhanced Notification Acknowledgement Packet buffer with null data.",
    "Internal Error: Buffer is not big enough to contain an Enhanced Notification Acknowledgement Packet (Got Buffer "
    "of %u bytes, Need %u bytes to store an Enhanced Notification Acknowledgement Packet).",
    "Internal Error: Buffer is not big enough to contain an Enhanced Notification Acknowledgement Packet (Got Buffer "
    "of %u bytes, Need %u bytes to store an Enhanced Notification Acknowledgement Packet)."};

std::uint32_t NotificationDword(EUSB4EventCode eventCode, unsigned char eventInfo, unsigned char plug,
                                unsigned char sequence)
{
    std::uint32_t word = 0;
    word = nt::EventCode.Set(word, eventCode);
    word = nt::EventInfo.Set(word, eventInfo);
    word = nt::Sequence.Set(word, sequence);
    return nt::Plug.Set(word, plug);
}

} // namespace

ConfigPacketNotification::ConfigPacketNotification() : FixedLengthPacket(kNotificationTexts, cp::kFixedLength) {}

ConfigPacketNotification::ConfigPacketNotification(RouteString const& route, EUSB4EventCode eventCode,
                                                   unsigned char eventInfo, unsigned char plug,
                                                   unsigned char sequence)
    : FixedLengthPacket(kNotificationTexts, cp::kFixedLength, route, CmBit::Keep,
                        NotificationDword(eventCode, eventInfo, plug, sequence), std::nullopt)
{
}

ConfigPacketNotification::ConfigPacketNotification(RouteString const& route, EUSB4EventCode eventCode,
                                                   unsigned char eventInfo, unsigned char plug,
                                                   unsigned char sequence, unsigned int crc)
    : FixedLengthPacket(kNotificationTexts, cp::kFixedLength, route, CmBit::Keep,
                        NotificationDword(eventCode, eventInfo, plug, sequence), crc)
{
}

ConfigPacketNotification::ConfigPacketNotification(RouteString const& route, EUSB4EventCode eventCode,
                                                   unsigned char eventInfo)
    : ConfigPacketNotification(route, eventCode, eventInfo, 0, 0)
{
}

ConfigPacketNotification::ConfigPacketNotification(RouteString const& route, EUSB4EventCode eventCode,
                                                   unsigned char eventInfo, unsigned int crc)
    : ConfigPacketNotification(route, eventCode, eventInfo, 0, 0, crc)
{
}

ConfigPacketNotification::ConfigPacketNotification(void const* data, unsigned int length)
    : FixedLengthPacket(kNotificationTexts, cp::kFixedLength, data, length)
{
}

EUSB4EventCode ConfigPacketNotification::EventCode() const { return EUSB4EventCode(Field(nt::EventCode)); }
unsigned char ConfigPacketNotification::EventInfo() const { return (unsigned char)Field(nt::EventInfo); }
unsigned char ConfigPacketNotification::Plug() const { return (unsigned char)Field(nt::Plug); }
unsigned char ConfigPacketNotification::Sequence() const { return (unsigned char)Field(nt::Sequence); }

void ConfigPacketNotification::SetRouteString(RouteString const& route)
{
    WriteRoute(route, CmBit::Keep);
    ComputeCRC();
}

void ConfigPacketNotification::SetEventCode(EUSB4EventCode eventCode) { SetField(nt::EventCode, eventCode); }
void ConfigPacketNotification::SetEventInfo(unsigned char eventInfo) { SetField(nt::EventInfo, eventInfo); }
void ConfigPacketNotification::SetPlug(unsigned char plug) { SetField(nt::Plug, plug); }
void ConfigPacketNotification::SetSequence(unsigned char sequence) { SetField(nt::Sequence, sequence); }

ConfigPacketNotifAck::ConfigPacketNotifAck() : FixedLengthPacket(kNotifAckTexts, cp::kShortLength) {}

ConfigPacketNotifAck::ConfigPacketNotifAck(RouteString const& route)
    : FixedLengthPacket(kNotifAckTexts, cp::kShortLength, route, CmBit::Clear, 0, std::nullopt)
{
}

ConfigPacketNotifAck::ConfigPacketNotifAck(RouteString const& route, unsigned int crc)
    : FixedLengthPacket(kNotifAckTexts, cp::kShortLength, route, CmBit::Clear, 0, crc)
{
}

ConfigPacketNotifAck::ConfigPacketNotifAck(void const* data, unsigned int length)
    : FixedLengthPacket(kNotifAckTexts, cp::kShortLength, data, length)
{
    // An acknowledgement goes from the connection manager: its CM bit is clear.
    WriteCmBit(CmBit::Clear);
}

ConfigPacketEnhancedNotifAck::ConfigPacketEnhancedNotifAck() : FixedLengthPacket(kEnhancedAckTexts, cp::kFixedLength)
{
}

ConfigPacketEnhancedNotifAck::ConfigPacketEnhancedNotifAck(RouteString const& route, unsigned char sequence)
    : FixedLengthPacket(kEnhancedAckTexts, cp::kFixedLength, route, CmBit::Keep,
                        cp::enhanced_ack::Sequence.Set(0, sequence), std::nullopt)
{
}

ConfigPacketEnhancedNotifAck::ConfigPacketEnhancedNotifAck(RouteString const& route, unsigned char sequence,
                                                           unsigned int crc)
    : FixedLengthPacket(kEnhancedAckTexts, cp::kFixedLength, route, CmBit::Keep,
                        cp::enhanced_ack::Sequence.Set(0, sequence), crc)
{
}

ConfigPacketEnhancedNotifAck::ConfigPacketEnhancedNotifAck(void const* data, unsigned int length)
    : FixedLengthPacket(kEnhancedAckTexts, cp::kFixedLength, data, length)
{
}

unsigned char ConfigPacketEnhancedNotifAck::Sequence() const
{
    return (unsigned char)Field(cp::enhanced_ack::Sequence);
}
