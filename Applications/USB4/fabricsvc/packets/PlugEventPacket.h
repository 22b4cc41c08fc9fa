#pragma once
// The hot plug event a router sends when a lane adapter is plugged or unplugged.

#include "fabricsvc/packets/ControlPacket.h"

class ConfigPacketPlugEvent : public FixedLengthPacket
{
public:
    ConfigPacketPlugEvent();
    // Adapter numbers above 63 are refused before anything is allocated.
    ConfigPacketPlugEvent(RouteString const& route, unsigned char adapterNumber, bool unplug);
    ConfigPacketPlugEvent(RouteString const& route, unsigned char adapterNumber, bool unplug, unsigned int crc);
    ConfigPacketPlugEvent(void const* data, unsigned int length);

    EUSB4TrafficObjectType Type() const override { return USB4_HOT_PLUG_EVENT; }
    CSafeString ToString() const override;

    unsigned char AdapterNumber() const;
    // The UPG bit: true for a hot unplug event.
    bool Unplug() const;

    void SetRouteString(RouteString const& route);
    void SetUpPlug(bool unplug);
    void SetAdapterNumber(unsigned char adapterNumber);
};
