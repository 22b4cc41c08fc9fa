#pragma once
// IUSB4Packet: the common type of control and data packets, from which callers
// reach a packet's class with dynamic_cast.

#include "fabricsvc/traffic/TrafficObject.h"

class IUSB4Packet : public ITrafficObject
{
protected:
    IUSB4Packet() = default;
    IUSB4Packet(IUSB4Packet const&) = default;
    IUSB4Packet& operator=(IUSB4Packet const&) = default;
};
