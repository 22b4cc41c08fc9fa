/*
 * Decides from a port's timeout, the device's consent and the idle time whether a link is due to
 * be in U2. It changes no state, so the caller makes the transition.
 */
#include "benchsim/xhci/UsbU2.h"

#include "benchsim/FaultSwitch.h"
#include "benchsim/xhci/UsbDevice.h"
#include "benchsim/xhci/UsbEnvironment.h"

#include <chrono>

const FaultSwitch kU2NeverEntered{
    "xhci.port.u2_never_entered",
    "USB 3 ports (root and hub ports) never send their idle link to U2 whatever their U2 inactivity timeout, so the "
    "chapter 9 U2 entry finds the link still in U0 and fails with \"The link did not go to U2.\""};

namespace {
constexpr auto kTimeoutUnit = std::chrono::microseconds(256);
constexpr std::uint8_t kDeviceInitiatedOnly = 0xFF;
} // namespace

bool U2EnteredBy(const UsbEnvironment& environment, std::uint8_t timeout, bool forceAccept, const UsbDevice& device,
                 Clock::time_point idleSince, Clock::time_point now)
{
    if (timeout == 0 || timeout == kDeviceInitiatedOnly || environment.faultOn(kU2NeverEntered))
        return false;
    if (!forceAccept && !device.acceptsU2())
        return false;
    // A timeout of 4 makes this true from 1024 microseconds of idle time on, the boundary
    // included.
    return now - idleSince >= timeout * kTimeoutUnit;
}
