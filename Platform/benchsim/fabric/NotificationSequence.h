#pragma once
// The Sequence bit in Notification Packet capability: while a router has it
// enabled, every notification it sends carries its Sequence bit (SQ), which
// toggles once an Enhanced Notification Acknowledgement acknowledges it (one
// that carries the same bit); disabled, the bit is 0. A resend carries what
// its first send carried.

#include "benchsim/FaultSwitch.h"

namespace fabric {

extern const FaultSwitch kSequenceConstant;

class NotificationSequence
{
public:
    void powerOn() noexcept { m_Bit = false; }
    // What a notification sent now carries.
    bool carried(bool enabled) const noexcept { return enabled && m_Bit; }
    // An Enhanced Notification Acknowledgement of `sq` arrived: whether it acknowledges the
    // router's notifications (any does while the capability is disabled). One that does toggles
    // the bit, unless the router keeps it (`keep`).
    bool acknowledge(bool enabled, bool sq, bool keep) noexcept;

private:
    bool m_Bit = false;
};

} // namespace fabric
