/*
 * Keeps the state of one port and moves it forward only when somebody calls, without timers or
 * threads. Writing PORTSC stores a deadline in m_ResetDone or m_LinkDone, and settle() applies
 * whatever has fallen due. The register reads, packet delivery through reachable() and remote wake
 * call settle() first, so they never act on an outdated state. Cable, power and reattachment go
 * through connect() and disconnect(), which also tell the attached device.
 */
#include "benchsim/xhci/XhciRootPort.h"

#include "benchsim/xhci/UsbDevice.h"
#include "benchsim/xhci/UsbEnvironment.h"
#include "benchsim/xhci/UsbLinkTunnel.h"
#include "benchsim/xhci/UsbU2.h"
#include "benchsim/xhci/XhciRegisterMap.h"

using namespace xhci_model;

XhciRootPort::XhciRootPort(UsbEnvironment& environment, std::string name, std::uint8_t number, bool usb3)
    : m_Environment(environment), m_Name(std::move(name)), m_Number(number), m_Usb3(usb3)
{
}

void XhciRootPort::note(const std::string& text) const { m_Environment.note(m_Name.c_str(), text); }

// The reset is handled before the link change, and the U2 idle check comes last because it needs
// both deadlines cleared. Each deadline is dropped as it is taken, so its change bits are raised
// once however often this runs.
void XhciRootPort::settle()
{
    const Clock::time_point now = Clock::now();
    if (m_ResetDone && now >= *m_ResetDone) {
        m_ResetDone.reset();
        if (m_Connected && m_Device != nullptr) {
            m_Enabled = true;
            m_Link = kU0;
            m_Changes |= kPrc | (m_WarmReset ? kWrc : 0);
            m_Device->busReset();
            if (m_Usb3 && m_Tunnel != nullptr) {
                // kPrc and kWrc are already set here, so software sees the warm reset end even
                // when training failed and the port stays disabled.
                if (m_WarmReset && !m_Tunnel->trained(true, static_cast<std::uint8_t>(m_ResetFrom))) {
                    // The tunnel carried no Polling LFPS handshake: the link keeps polling.
                    m_Enabled = false;
                    m_Link = kPolling;
                    note("no link training after the warm reset");
                } else if (!m_WarmReset) {
                    m_Tunnel->hotReset();
                }
            }
            m_IdleSince = now;
        }
    }
    if (m_LinkDone && now >= *m_LinkDone) {
        m_LinkDone.reset();
        // Must be read before m_Link is overwritten: kPlc reports a return from U3 or Resume to
        // U0, not the entry into U3.
        const bool resumed = m_Link == kU3 || m_Link == kResume;
        m_Link = m_PendingLink;
        if (m_Device != nullptr)
            m_Device->setSuspended(m_Link == kU3);
        if (resumed && m_Link == kU0)
            m_Changes |= kPlc;
        m_IdleSince = now;
    }
    const auto timeout = static_cast<std::uint8_t>((m_Pmsc & kU2TimeoutMask) >> kU2TimeoutShift);
    if (m_Usb3 && m_Enabled && m_Link == kU0 && !m_ResetDone && !m_LinkDone && m_Device != nullptr &&
        U2EnteredBy(m_Environment, timeout, (m_Pmsc & kForceLinkPmAccept) != 0, *m_Device, m_IdleSince, now)) {
        m_Link = kU2;
        note("idle link to U2");
    }
}

void XhciRootPort::linkTrained()
{
    m_IdleSince = Clock::now();
    if (m_Usb3 && m_Tunnel != nullptr)
        m_Tunnel->trained(false, static_cast<std::uint8_t>(kU0));
}

// A USB 2 port only reaches Resume here, and its device stays suspended until software writes U0
// through writeLinkState().
std::optional<std::uint8_t> XhciRootPort::remoteWake()
{
    settle();
    if (m_Device == nullptr || !m_Enabled || m_Link != kU3)
        return std::nullopt;
    const std::optional<std::uint8_t> function = m_Device->wakeRequest();
    if (!function)
        return std::nullopt;
    // Drops a host transition still under way, which would otherwise overwrite the woken link when
    // it fell due.
    m_LinkDone.reset();
    m_Link = m_Usb3 ? kU0 : kResume;
    m_Changes |= kPlc;
    if (m_Usb3)
        m_Device->setSuspended(false);
    note("remote wake");
    return function;
}

// Does not look at m_Powered, so callers must. A USB 2 port comes out disabled in Polling and
// needs a reset from software before packets pass.
void XhciRootPort::connect()
{
    if (m_Device == nullptr || !m_CableIn)
        return;
    m_Connected = true;
    m_Changes |= kCsc;
    if (m_Usb3) {
        // An Enhanced SuperSpeed link trains on its own: the port is enabled in U0.
        m_Enabled = true;
        m_Link = kU0;
        m_Device->busReset();
        linkTrained();
    } else {
        m_Enabled = false;
        m_Link = kPolling;
    }
    note("connect");
}

void XhciRootPort::disconnect()
{
    if (m_Connected)
        m_Changes |= kCsc;
    m_Connected = m_Enabled = false;
    m_ResetDone.reset();
    m_LinkDone.reset();
    // power() clears m_Powered before calling here, so a power-off ends in Disabled, while a
    // pulled cable leaves a powered port in RxDetect.
    m_Link = m_Powered ? kRxDetect : kDisabled;
    if (m_Device != nullptr)
        m_Device->powerLost();
}

void XhciRootPort::power(bool on)
{
    if (on == m_Powered)
        return;
    m_Powered = on;
    if (on) {
        m_Link = kRxDetect;
        connect();
    } else {
        disconnect();
        m_Link = kDisabled;
    }
}

bool XhciRootPort::reattach(UsbDevice& from, UsbDevice& to)
{
    if (m_Device != &from)
        return false;
    disconnect();
    // Swapped between the two calls, so the old device hears of the power loss and the new one of
    // the connection.
    m_Device = &to;
    if (m_Powered)
        connect();
    return true;
}

// Clears the state directly rather than through disconnect(), which would leave kCsc set.
// m_Powered must be false before power(true), or that call would return without connecting.
void XhciRootPort::hostReset(bool portPowerControl)
{
    const bool wasPowered = m_Powered;
    m_Powered = false;
    m_Connected = m_Enabled = false;
    m_Changes = 0;
    m_Indicator = m_Wake = m_Pmsc = m_Hlpmc = 0;
    m_ResetDone.reset();
    m_LinkDone.reset();
    m_Link = kDisabled;
    if (wasPowered && m_Device != nullptr)
        m_Device->powerLost();
    if (!portPowerControl)
        power(true);
}

std::uint32_t XhciRootPort::portsc()
{
    settle();
    std::uint32_t value = m_Changes | m_Indicator | m_Wake;
    if (m_Connected)
        value |= kCcs;
    if (m_Enabled)
        value |= kPed;
    if (m_ResetDone)
        value |= kPr;
    value |= (m_Link << kPlsShift) & kPlsMask;
    if (m_Powered)
        value |= kPp;
    // The speed of a USB 2 device counts only once a reset has enabled the port; a USB 3 port
    // shows it from the connection on.
    if (m_Connected && m_Device != nullptr && (m_Enabled || m_Usb3))
        value |= usb_speeds::PortSpeedId(m_Device->speed()) << kSpeedShift;
    if (!m_Removable)
        value |= kDr;
    return value;
}

void XhciRootPort::writePortsc(std::uint32_t value)
{
    settle();
    // Acknowledged first, so a change raised by the power switch further down in the same write
    // survives.
    m_Changes &= ~(value & kChangeBits);
    m_Indicator = value & kPicMask;
    m_Wake = value & kWakeMask;
    if ((value & kPp) == 0 && m_Powered)
        power(false);
    else if ((value & kPp) != 0 && !m_Powered)
        power(true);
    // Writing back a value read from an enabled port disables it, so software has to mask PED out.
    if ((value & kPed) != 0 && m_Enabled) {
        m_Enabled = false;
        m_Link = m_Usb3 ? kDisabled : kPolling;
        note("disabled by software");
    }
    const bool warm = m_Usb3 && (value & kWpr) != 0;
    if (((value & kPr) != 0 || warm) && m_Powered && m_Connected && !m_ResetDone) {
        m_Enabled = false;
        m_WarmReset = warm;
        // Enabled is already off but m_Link still holds the old state, which settle() later passes
        // to the tunnel.
        m_ResetFrom = m_Link;
        m_ResetDone = Clock::now() + m_Environment.portResetTime();
        note(warm ? "warm reset" : "reset");
        // A write that starts a reset ignores its link state field.
        return;
    }
    if ((value & kLws) != 0)
        writeLinkState((value & kPlsMask) >> kPlsShift);
}

void XhciRootPort::writeLinkState(std::uint32_t state)
{
    if (m_Usb3 && state == kDisabled) {
        m_Enabled = false;
        m_Link = kDisabled;
        return;
    }
    if (m_Usb3 && state == kRxDetect) {
        if (m_Link == kDisabled && m_Connected && m_Device != nullptr) {
            m_Enabled = true;
            m_Link = kU0;
            m_Device->busReset();
            linkTrained();
        }
        return;
    }
    if (!m_Enabled)
        return;
    // L1 shares the value kU2 with the USB 3 state, so reachable() wakes both the same way.
    if (!m_Usb3 && state == kU2) {
        // L1: the device accepts it only when it offers link power management.
        const bool accepted = m_Link == kU0 && m_Device != nullptr && m_Device->lpmCapable();
        m_Pmsc = (m_Pmsc & ~kL1StatusMask) | (accepted ? kL1Success : kL1NotSupported);
        if (accepted)
            m_Link = kU2;
        return;
    }
    if (!m_Usb3 && state == kResume) {
        if (m_Link == kU3)
            m_Link = kResume;
        return;
    }
    if (state != kU0 && state != kU3)
        return;
    if (m_Usb3 && state == kU0 && m_Link == kU2) {
        // The exit takes microseconds, less than anything the stack can see.
        m_Link = kU0;
        m_IdleSince = Clock::now();
        note("U0 asked for takes the link out of U2");
        return;
    }
    if (!m_Usb3 && state == kU0 && m_Link == kResume) {
        // Resume signalling ends with the write: the port is in U0 at once.
        m_Link = kU0;
        m_Changes |= kPlc;
        if (m_Device != nullptr)
            m_Device->setSuspended(false);
        return;
    }
    // A second request before the deadline replaces the first. The closing settle() lets a zero
    // linkChangeTime() take effect at once.
    m_PendingLink = state;
    m_LinkDone = Clock::now() + m_Environment.linkChangeTime();
    settle();
}

std::uint32_t XhciRootPort::pmsc()
{
    settle();
    return m_Pmsc;
}

void XhciRootPort::writePmsc(std::uint32_t value)
{
    const std::uint32_t writable = m_Usb3 ? kUsb3PmscWritable : kUsb2PmscWritable;
    m_Pmsc = (m_Pmsc & ~writable) | (value & writable);
}

std::uint32_t XhciRootPort::li()
{
    settle();
    if (!m_Usb3 || !m_Connected || m_Device == nullptr)
        return 0;
    // The fields hold the lane count less one: two lanes give 1 in both, one lane gives 0.
    const std::uint32_t lanes = usb_speeds::Lanes(m_Device->speed()) - 1;
    return lanes << kRxLanesShift | lanes << kTxLanesShift;
}

UsbDevice* XhciRootPort::reachable()
{
    settle();
    if (m_Link == kU2 && m_Enabled) {
        m_Link = kU0;
        note("traffic takes the link out of U2");
    }
    if (!m_Powered || !m_Connected || !m_Enabled || m_ResetDone || m_Link != kU0)
        return nullptr;
    m_IdleSince = Clock::now();
    return m_Device;
}

void XhciRootPort::setCable(bool in)
{
    if (in == m_CableIn)
        return;
    if (!in)
        disconnect();
    // Set before connect(), which refuses while the cable is out. Without power the connection
    // waits for power(true).
    m_CableIn = in;
    if (in && m_Powered)
        connect();
}

std::optional<std::uint32_t> XhciRootPort::trainedLinkState()
{
    settle();
    if (!m_Connected || m_Device == nullptr)
        return std::nullopt;
    // Tested before m_Enabled, because starting a reset clears that flag and the link would seem
    // untrained.
    if (m_ResetDone)
        return m_WarmReset ? kPolling : kHotReset;
    if (!m_Enabled)
        return std::nullopt;
    return m_Link;
}
