#pragma once
// What a USB device model needs of the bench around it: the event log, the
// fault switches, the bench's timings, and a way to be replaced on its port
// (a chip that restarts with new firmware attaches as another device).
#include "groundwork/Clock.h"

#include <string_view>

class FaultSwitch;
class UsbDevice;

class UsbEnvironment {
public:
    virtual ~UsbEnvironment() = default;

    virtual void note(const char* source, std::string_view text) = 0;
    virtual void refused(const char* source, std::string_view why) = 0;
    virtual bool faultOn(const FaultSwitch& fault) const = 0;
    // How long a hub port reset and a link state change take on the bench clock.
    virtual Clock::duration portResetTime() const = 0;
    virtual Clock::duration linkChangeTime() const = 0;
    // `from` leaves its port and `to` is connected in its place.
    virtual void reattach(UsbDevice& from, UsbDevice& to) = 0;
    // A device notification (function wake and the like) for the host.
    virtual void deviceNotification(const UsbDevice& from, std::uint32_t type, std::uint32_t value) = 0;
};
