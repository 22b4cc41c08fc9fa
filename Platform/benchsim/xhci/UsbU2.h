#pragma once
// U2 on a USB 3 port: the port sends its idle link to U2 once its U2 inactivity timeout has
// passed without traffic, the device taking its part as the USB 3.2 definitions give it: it
// accepts when U2 is enabled on it or the port forces link PM acceptance, and traffic takes the
// link back to U0.
#include "groundwork/Clock.h"

#include <cstdint>

class FaultSwitch;
class UsbDevice;
class UsbEnvironment;

extern const FaultSwitch kU2NeverEntered;

// The port's timeout counts 256 microsecond units; 0 disables U2 and 0xFF leaves its entry to the device.
bool U2EnteredBy(const UsbEnvironment& environment, std::uint8_t timeout, bool forceAccept, const UsbDevice& device,
                 Clock::time_point idleSince, Clock::time_point now);
