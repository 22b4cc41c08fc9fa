/*
 * Models a USB hub as a UsbDevice whose class requests drive a table of downstream ports. Host
 * requests enter through classRequest and pass to portFeature and setLinkState, which act at once
 * or record a deadline in resetDone or linkDone. Nothing here runs on a timer: settle completes
 * whatever is due when a port is next looked at, so code that depends on current port state calls
 * it first. Completed work leaves change bits, which the status change endpoint reports until they
 * are cleared. USB 2 and Enhanced SuperSpeed hubs share the class, and superSpeed() picks the
 * rules.
 */
#include "benchsim/xhci/UsbHub.h"

#include "benchsim/FaultSwitch.h"
#include "benchsim/xhci/UsbEnvironment.h"
#include "benchsim/xhci/UsbLinkTunnel.h"
#include "benchsim/xhci/UsbU2.h"

#include <ostream>
#include <string>

using namespace usb_wire;

namespace {

// Read when a reset is requested, not when it ends, so switching the fault off does not release a
// port already stuck in reset.
const FaultSwitch kPortNeverResets{
    "xhci.hub.port_never_resets",
    "a hub's downstream port stays in reset after SET_FEATURE(PORT_RESET) or SET_FEATURE(BH_PORT_RESET): the device "
    "behind it is never found, or its USB 3 link stays in Hot Reset, so the hub checks must fail (TD 9.006 on a hub's "
    "downstream port with \"Incorrect ADP_USB3_CS_4 Port Link State _PLS_ is 9\")"};
// Read when the reset is requested: warmReset then stays false, so settle calls the tunnel's
// hotReset and raises the plain reset change without the warm reset one.
const FaultSwitch kWarmResetAsHot{
    "xhci.hub.warm_reset_as_hot",
    "a SuperSpeed hub's downstream port carries out SET_FEATURE(BH_PORT_RESET) as a hot reset, without the warm "
    "reset's LFPS: TD 9.005 on a hub's downstream port must fail with \"No warm reset LFPS from link state N\""};

constexpr std::uint8_t kHubClass = 9;

// Hub class requests.
enum HubRequest : std::uint8_t {
    HubGetStatus = 0,
    HubClearFeature = 1,
    HubSetFeature = 3,
    HubGetDescriptor = 6,
    ClearTTBuffer = 8,
    ResetTT = 9,
    GetTTState = 10,
    StopTT = 11,
    SetHubDepthOrSetAndTest = 12,
    GetPortErrorCount = 13,
};

// Port feature selectors of the hub class definitions.
enum PortFeature : std::uint16_t {
    PortEnable = 1,
    PortSuspend = 2,
    PortReset = 4,
    PortLinkState = 5,
    PortPower = 8,
    PortL1 = 10,
    CPortConnection = 16,
    CPortEnable = 17,
    CPortSuspend = 18,
    CPortOverCurrent = 19,
    CPortReset = 20,
    PortTest = 21,
    PortIndicator = 22,
    // Selector 23 has two meanings: the L1 change on a USB 2 port and the U1 timeout on a
    // SuperSpeed one. portFeature keeps a separate switch for each bus, since one switch could not
    // hold both labels.
    CPortL1 = 23,
    PortU1Timeout = 23,
    PortU2Timeout = 24,
    CPortLinkState = 25,
    CPortConfigError = 26,
    PortRemoteWakeMask = 27,
    BhPortReset = 28,
    CBhPortReset = 29,
    ForceLinkPmAccept = 30,
};

// wPortChange bits.
constexpr std::uint16_t kChangeConnection = 1u << 0;
constexpr std::uint16_t kChangeEnable = 1u << 1;
constexpr std::uint16_t kChangeSuspend = 1u << 2;
constexpr std::uint16_t kChangeOverCurrent = 1u << 3;
constexpr std::uint16_t kChangeReset = 1u << 4;
constexpr std::uint16_t kChangeL1 = 1u << 5;
// Shares bit 5 with kChangeL1. The two never meet on one port, because L1 belongs to USB 2 hubs
// and warm reset to SuperSpeed ones.
constexpr std::uint16_t kChangeWarmReset = 1u << 5;
constexpr std::uint16_t kChangeLinkState = 1u << 6;
constexpr std::uint16_t kChangeConfigError = 1u << 7;

// Enhanced SuperSpeed link states.
constexpr std::uint8_t kUsbHubU0 = 0;
constexpr std::uint8_t kUsbHubU2 = 2;
constexpr std::uint8_t kUsbHubU3 = 3;
constexpr std::uint8_t kSsDisabled = 4;
constexpr std::uint8_t kUsbHubRxDetect = 5;
constexpr std::uint8_t kUsbHubPolling = 7;
constexpr std::uint8_t kUsbHubHotReset = 9;
// The link state field of the port status is four bits wide, so a larger request could not be
// reported back.
constexpr std::uint8_t kMaxLinkState = 15;

// SET_AND_TEST answers.
constexpr std::uint8_t kUsbHubL1Entered = 0x00;
constexpr std::uint8_t kUsbHubL1NotSupported = 0x30;

constexpr std::uint8_t kStatusType = 0;
constexpr std::uint8_t kExtendedStatusType = 2;

} // namespace

// Makes the hub's descriptors from its speed and shape: one hub interface with a single interrupt
// IN endpoint, 0x81, which transfer answers with the port change bitmap. The device protocol tells
// the host the kind of hub: 3 for SuperSpeed, 2 or 1 for high speed with multiple or a single
// transaction translator, 0 for full speed.
UsbDescriptorSet UsbHub::Descriptors(UsbSpeed speed, const UsbHubShape& shape)
{
    UsbIdentity identity = shape.identity;
    identity.deviceClass = kHubClass;
    identity.deviceSubClass = 0;
    UsbInterfaceShape hub;
    hub.interfaceClass = kHubClass;
    UsbEndpointShape statusChange{0x81, 3, 1, 12, 0, 0};
    if (usb_speeds::IsSuperSpeed(speed)) {
        identity.deviceProtocol = 3;
        statusChange = {0x81, 3, 2, 8, 0, 2};
    } else if (speed == UsbSpeed::High) {
        identity.deviceProtocol = shape.multipleTT ? 2 : 1;
        hub.protocol = shape.multipleTT ? 1 : 0;
    } else {
        identity.deviceProtocol = 0;
        statusChange.interval = 255;
    }
    hub.endpoints.push_back(statusChange);
    std::vector<UsbInterfaceShape> interfaces{hub};
    // A hub with multiple translators offers both modes as alternate settings of one interface:
    // setting 0 with protocol 1 for a single translator, setting 1 with protocol 2 for one per
    // port.
    if (speed == UsbSpeed::High && shape.multipleTT) {
        UsbInterfaceShape multi = hub;
        multi.alternate = 1;
        multi.protocol = 2;
        interfaces.push_back(multi);
    }
    UsbDescriptorSet set = UsbDescriptorSet::Made(speed, identity, interfaces, true, 0xE0);
    // An empty BOS means the set has none, and it stays that way. Otherwise it is made again so
    // that the Container ID capability follows the shape.
    if (!set.bos.empty())
        set.bos = UsbDescriptorSet::MadeBos(speed, true, shape.containerId);
    return set;
}

// The descriptors are made while the base class is still being constructed, so Descriptors must
// work from its arguments and touch no member of the hub.
UsbHub::UsbHub(UsbEnvironment& environment, std::string name, UsbSpeed speed, const UsbHubShape& shape)
    : UsbDevice(environment, std::move(name), speed, Descriptors(speed, shape)), m_Ports(shape.ports),
      m_EmbeddedPorts(shape.embeddedPorts)
{
}

void UsbHub::describe(std::ostream& out, const std::string& indent) const
{
    UsbDevice::describe(out, indent);
    for (std::size_t i = 0; i < m_Ports.size(); ++i)
        if (m_Ports[i].device != nullptr) {
            out << indent << "  port " << i + 1 << ":\n";
            // The call is virtual, so a hub on a port prints its own ports in turn, one level
            // further in.
            m_Ports[i].device->describe(out, indent + "    ");
        }
}

// Port numbers count from 1 as on the bus, while the table counts from 0. Number 0, which stands
// for the hub itself, and numbers past the last port give null, which callers must check.
UsbHub::Port* UsbHub::port(std::uint16_t number)
{
    return number >= 1 && number <= m_Ports.size() ? &m_Ports[number - 1] : nullptr;
}

// Records the device without connecting it. The connection follows when the port is powered or its
// cable is put in, so a device attached to an already powered port is not announced by this call.
void UsbHub::attach(std::uint8_t number, UsbDevice* device)
{
    if (Port* p = port(number))
        p->device = device;
}

UsbDevice* UsbHub::attached(std::uint8_t number) const
{
    return number >= 1 && number <= m_Ports.size() ? m_Ports[number - 1].device : nullptr;
}

bool UsbHub::reattach(UsbDevice& from, UsbDevice& to)
{
    for (Port& p : m_Ports) {
        if (p.device != &from)
            continue;
        // Must come before the pointer changes, because disconnect takes power from the device the
        // port still holds. The old device loses power and the new one gets the connect.
        disconnect(p);
        p.device = &to;
        if (p.powered)
            connect(p);
        return true;
    }
    return false;
}

// A SuperSpeed hub forwards by route string and needs its depth to find its own part of it, so it
// routes only once configured and told its depth. A bus reset forgets the depth, and the host has
// to set it again.
bool UsbHub::routes() const
{
    return !superSpeed() || (state() == UsbDeviceState::Configured && m_HubDepthSet);
}

// Gives the device behind a port if traffic can reach it now, else null. It changes state too: it
// completes due work, wakes a link from U2 and restarts the idle time, so it should be called for
// real traffic and not as a mere query.
UsbDevice* UsbHub::reachable(std::uint8_t number)
{
    Port* p = port(number);
    if (p == nullptr || state() != UsbDeviceState::Configured || suspended())
        return nullptr;
    settle(*p);
    if (superSpeed() && p->link == kUsbHubU2 && p->enabled) {
        p->link = kUsbHubU0;
        note("traffic takes the port's link out of U2");
    }
    if (!p->powered || !p->connected || !p->enabled || p->suspended || p->resetDone || p->device == nullptr)
        return nullptr;
    // U2 was left just above, so what is refused here is a link in another state, such as U3,
    // which needs an explicit request for U0.
    if (superSpeed() && p->link != kUsbHubU0)
        return nullptr;
    // Traffic restarts the idle time, from which settle judges whether the link may enter U2.
    p->idleSince = Clock::now();
    return p->device;
}

void UsbHub::setTunnel(std::uint8_t number, UsbLinkTunnel* tunnel)
{
    if (Port* p = port(number))
        p->tunnel = tunnel;
}

UsbLinkTunnel* UsbHub::tunnel(std::uint8_t number) const
{
    return number >= 1 && number <= m_Ports.size() ? m_Ports[number - 1].tunnel : nullptr;
}

void UsbHub::setCable(std::uint8_t number, bool in)
{
    Port* p = port(number);
    if (p == nullptr || p->cableIn == in)
        return;
    if (!in)
        disconnect(*p);
    // Must be set before connect, which does nothing while the cable is out. A port without power
    // takes note of the cable and connects when power comes.
    p->cableIn = in;
    if (in && p->powered)
        connect(*p);
}

// The link state as seen from the tunnel side. During a reset it is Polling for a warm reset and
// Hot Reset otherwise, although the port's own link field still holds the state from before. A
// port with no device, or one disabled outside a reset, has none.
std::optional<std::uint8_t> UsbHub::trainedLinkState(std::uint8_t number)
{
    Port* p = port(number);
    if (p == nullptr)
        return std::nullopt;
    settle(*p);
    if (!p->connected || p->device == nullptr)
        return std::nullopt;
    if (p->resetDone)
        return p->warmReset ? kUsbHubPolling : kUsbHubHotReset;
    if (!p->enabled)
        return std::nullopt;
    return p->link;
}

void UsbHub::linkTrained(Port& p)
{
    p.idleSince = Clock::now();
    if (p.tunnel != nullptr)
        p.tunnel->trained(false, kUsbHubU0);
}

void UsbHub::busReset()
{
    // The base class goes first, then the depth and ports are cleared. This is virtual, so a hub
    // below that loses power clears its own ports in the same way.
    UsbDevice::busReset();
    m_HubDepth = 0;
    m_HubDepthSet = false;
    // A hub that is reset powers its ports off; what hangs on them loses power.
    for (Port& p : m_Ports) {
        if (p.device != nullptr && p.powered)
            p.device->powerLost();
        // What is physically there survives the reset: the device, the tunnel and the cable. The
        // rest, including change bits and pending deadlines, returns to the defaults of Port.
        Port fresh;
        fresh.device = p.device;
        fresh.tunnel = p.tunnel;
        fresh.cableIn = p.cableIn;
        p = fresh;
    }
}

void UsbHub::powerLost()
{
    busReset();
    UsbDevice::powerLost();
}

// Announces the device on a port. On a USB 2 hub the port is connected but not enabled: the host
// must reset it first, and settle enables it when that reset ends.
void UsbHub::connect(Port& p)
{
    if (p.device == nullptr || !p.cableIn)
        return;
    p.connected = true;
    p.change |= kChangeConnection;
    if (superSpeed()) {
        // The link trains at once: the port is enabled and the device in its default state.
        p.enabled = true;
        p.link = kUsbHubU0;
        p.device->busReset();
        linkTrained(p);
    }
    note("port connect");
}

void UsbHub::disconnect(Port& p)
{
    if (p.connected)
        p.change |= kChangeConnection;
    p.connected = p.enabled = p.suspended = p.l1 = false;
    // Pending work is dropped, or a later settle would complete a reset or link change that began
    // before the disconnect.
    p.resetDone.reset();
    p.linkDone.reset();
    p.link = kUsbHubRxDetect;
    if (p.device != nullptr)
        p.device->powerLost();
}

// Completes what has come due on a port, in order: the end of a reset, the end of a link change,
// then the idle entry into U2. Calling it again at the same moment finds nothing left to do, as
// each deadline is cleared when it is handled.
void UsbHub::settle(Port& p)
{
    const Clock::time_point now = Clock::now();
    if (p.resetDone && now >= *p.resetDone) {
        p.resetDone.reset();
        if (p.connected && p.device != nullptr) {
            p.enabled = true;
            p.suspended = false;
            p.link = kUsbHubU0;
            // A warm reset raises both reset changes, 0x10 and 0x20, giving 0x30 in the change
            // word. A hot or USB 2 reset raises 0x10 alone.
            p.change |= kChangeReset | (p.warmReset ? kChangeWarmReset : 0);
            p.device->busReset();
            if (superSpeed() && p.tunnel != nullptr) {
                if (p.warmReset && !p.tunnel->trained(true, p.resetFrom)) {
                    // The tunnel carried no Polling LFPS handshake: the link keeps polling.
                    p.enabled = false;
                    p.link = kUsbHubPolling;
                    note("port: no link training after the warm reset");
                } else if (!p.warmReset) {
                    p.tunnel->hotReset();
                }
            }
            p.idleSince = now;
        }
    }
    if (p.linkDone && now >= *p.linkDone) {
        p.linkDone.reset();
        if (superSpeed()) {
            // Must be worked out before link is overwritten below. Only a return from U3 to U0
            // raises the link state change; entering U3 is silent.
            const bool resumed = p.link == kUsbHubU3 && p.pendingLink == kUsbHubU0;
            p.link = p.pendingLink;
            if (p.device != nullptr)
                p.device->setSuspended(p.link == kUsbHubU3);
            if (resumed)
                p.change |= kChangeLinkState;
            // On a USB 2 port the only timed link change is the resume asked for by clearing
            // PORT_SUSPEND. Suspending takes effect at once.
            p.idleSince = now;
        } else if (p.suspended) {
            p.suspended = false;
            p.change |= kChangeSuspend;
            if (p.device != nullptr)
                p.device->setSuspended(false);
        }
    }
    // Checked last, so that a reset or link change completed above has already restarted idleSince
    // and the link does not drop into U2 at the same moment.
    if (superSpeed() && p.enabled && p.link == kUsbHubU0 && !p.resetDone && !p.linkDone && p.device != nullptr &&
        U2EnteredBy(m_Environment, p.u2Timeout, p.forceLinkPmAccept, *p.device, p.idleSince, now)) {
        p.link = kUsbHubU2;
        note("port's idle link to U2");
    }
}

void UsbHub::settleAll()
{
    for (Port& p : m_Ports)
        settle(p);
}

// Packs the port into the four bytes of GET_STATUS, status in the low half and change bits in the
// high half. A powered SuperSpeed port with a device in U0 gives 0x0203, or 0x00010203 with a
// connection change pending. A powered, enabled port with a high-speed device on a USB 2 hub gives
// 0x0503.
std::uint32_t UsbHub::portStatus(const Port& p) const
{
    std::uint16_t status = 0;
    if (p.connected)
        status |= 1u << 0;
    if (p.enabled)
        status |= 1u << 1;
    if (p.resetDone)
        status |= 1u << 4;
    if (superSpeed()) {
        // The link state takes bits 5 to 8, which is why port power sits at bit 9 here and at bit
        // 8 on a USB 2 port.
        status |= static_cast<std::uint16_t>((p.link & 0xF) << 5);
        if (p.powered)
            status |= 1u << 9;
    } else {
        if (p.suspended)
            status |= 1u << 2;
        if (p.l1)
            status |= 1u << 5;
        if (p.powered)
            status |= 1u << 8;
        if (p.connected && p.device != nullptr) {
            if (p.device->speed() == UsbSpeed::Low)
                status |= 1u << 9;
            else if (p.device->speed() == UsbSpeed::High)
                status |= 1u << 10;
        }
        if (p.test)
            status |= 1u << 11;
        if (p.indicator)
            status |= 1u << 12;
    }
    return status | static_cast<std::uint32_t>(p.change) << 16;
}

std::uint32_t UsbHub::extendedStatus(const Port& p) const
{
    if (!p.connected || p.device == nullptr)
        return 0;
    // Sublink speed IDs as the hub's SuperSpeedPlus capability numbers them.
    const std::uint32_t id = usb_speeds::Gen2(p.device->speed()) ? 2 : 1;
    const std::uint32_t lanes = usb_speeds::Lanes(p.device->speed()) - 1;
    // The speed ID and the lane count less one are each written twice, for receive and transmit. A
    // two-lane Gen 2 device gives 0x1122, a single-lane Gen 1 device 0x0011.
    return id | id << 4 | lanes << 8 | lanes << 12;
}

Reply UsbHub::classRequest(const Setup& setup, std::span<const std::uint8_t>)
{
    // Brings the ports up to date first, so that the answer shows resets and link changes that
    // ended since the last request.
    settleAll();
    const bool configured = state() == UsbDeviceState::Configured;
    switch (setup.bmRequestType) {
    case 0xA0: // to the hub, IN
        // Answered before the hub is configured, unlike the status and port requests. A hub knows
        // just the descriptor type of its own bus and stalls the other.
        if (setup.bRequest == HubGetDescriptor) {
            const auto type = static_cast<std::uint8_t>(setup.wValue >> 8);
            if (type != (superSpeed() ? Usb3HubDescriptor : Usb2HubDescriptor))
                return Reply::Stall();
            const auto count = static_cast<std::uint8_t>(m_Ports.size());
            const auto removable = [this](unsigned byte) {
                return static_cast<std::uint8_t>(m_EmbeddedPorts >> (8 * byte));
            };
            // The USB 2 form keeps one DeviceRemovable byte: ports 1 to 7.
            const Bytes descriptor =
                superSpeed()
                    ? Bytes{12, Usb3HubDescriptor, count, 0x09, 0x00, 50, 0, 0, 0, 0, removable(0), removable(1)}
                    : Bytes{9, Usb2HubDescriptor, count, 0x89, 0x00, 50, 100, removable(0), 0xFF};
            return Answer(setup, descriptor);
        }
        if (setup.bRequest == HubGetStatus && configured)
            return Answer(setup, Bytes{0, 0, 0, 0});
        return Reply::Stall();
    case 0x20: // to the hub, OUT
        if (!configured)
            return Reply::Stall();
        // Request 12 sets the depth of a SuperSpeed hub here, and on a USB 2 port it is
        // SET_AND_TEST. Depths run from 0 to 4; a larger one falls through to the stall below.
        if (setup.bRequest == SetHubDepthOrSetAndTest && superSpeed() && setup.wValue <= 4) {
            m_HubDepth = static_cast<std::uint8_t>(setup.wValue);
            m_HubDepthSet = true;
            return Reply::Ack();
        }
        return setup.bRequest == HubClearFeature ? Reply::Ack() : Reply::Stall();
    case 0xA3: { // to a port, IN
        // Only the low byte of wIndex is the port number. The high byte can carry a parameter, as
        // portFeature uses it.
        Port* p = port(static_cast<std::uint8_t>(setup.wIndex));
        if (!configured || p == nullptr)
            return Reply::Stall();
        switch (setup.bRequest) {
        case HubGetStatus: {
            const std::uint32_t status = portStatus(*p);
            Bytes bytes{static_cast<std::uint8_t>(status), static_cast<std::uint8_t>(status >> 8),
                        static_cast<std::uint8_t>(status >> 16), static_cast<std::uint8_t>(status >> 24)};
            // The extended form sends eight bytes, the ordinary four followed by the extended
            // four, lowest byte first. A USB 2 hub stalls it.
            if (setup.wValue == kExtendedStatusType && superSpeed()) {
                const std::uint32_t extended = extendedStatus(*p);
                for (unsigned i = 0; i < 4; ++i)
                    bytes.push_back(static_cast<std::uint8_t>(extended >> (8 * i)));
            } else if (setup.wValue != kStatusType) {
                return Reply::Stall();
            }
            return Answer(setup, bytes);
        }
        case GetTTState: return superSpeed() ? Reply::Stall() : Answer(setup, Bytes(setup.wLength, 0));
        case GetPortErrorCount: return superSpeed() ? Answer(setup, Bytes{0, 0}) : Reply::Stall();
        case SetHubDepthOrSetAndTest: {
            // USB 2 link power management: SET_AND_TEST of PORT_L1.
            if (superSpeed() || setup.wValue != PortL1)
                return Reply::Stall();
            // L1 is entered at once or not at all. It needs an enabled port and a device whose
            // descriptors offer it, and the data byte tells the host which happened.
            const bool entered = p->enabled && p->device != nullptr && p->device->lpmCapable();
            p->l1 = entered;
            return Answer(setup, Bytes{entered ? kUsbHubL1Entered : kUsbHubL1NotSupported});
        }
        default: return Reply::Stall();
        }
    }
    case 0x23: // to a port, OUT
        if (!configured)
            return Reply::Stall();
        switch (setup.bRequest) {
        case HubSetFeature: return portFeature(setup, true);
        case HubClearFeature: return portFeature(setup, false);
        case ClearTTBuffer:
        case ResetTT:
        case StopTT: return superSpeed() ? Reply::Stall() : Reply::Ack();
        default: return Reply::Stall();
        }
    default: return Reply::Stall();
    }
}

Reply UsbHub::portFeature(const Setup& setup, bool set)
{
    Port* p = port(static_cast<std::uint8_t>(setup.wIndex));
    if (p == nullptr)
        return Reply::Stall();
    const auto selector = static_cast<PortFeature>(setup.wValue);
    const auto parameter = static_cast<std::uint8_t>(setup.wIndex >> 8);
    // Handled ahead of the split by bus, as power works alike on both. Repeating the current
    // setting does nothing, so a second power-on raises no new connection change.
    if (selector == PortPower) {
        if (set && !p->powered) {
            p->powered = true;
            connect(*p);
        } else if (!set && p->powered) {
            disconnect(*p);
            p->powered = false;
        }
        return Reply::Ack();
    }
    if (set && (selector == PortReset || (selector == BhPortReset && superSpeed()))) {
        // A reset with nothing to reset is acknowledged but starts no deadline, so no reset change
        // will follow.
        if (!p->powered || !p->connected)
            return Reply::Ack();
        p->enabled = false;
        p->warmReset = selector == BhPortReset && !m_Environment.faultOn(kWarmResetAsHot);
        // Keeps the link state the reset began from, which settle hands to the tunnel after a warm
        // reset.
        p->resetFrom = p->link;
        // Under the fault the reset never ends.
        p->resetDone = Clock::now() + (m_Environment.faultOn(kPortNeverResets) ? Clock::duration::max() / 2
                                                                             : m_Environment.portResetTime());
        note(selector == BhPortReset ? "port warm reset" : "port reset");
        return Reply::Ack();
    }
    if (superSpeed()) {
        switch (selector) {
        case PortLinkState: return set ? setLinkState(*p, parameter) : Reply::Stall();
        case PortU1Timeout: p->u1Timeout = parameter; return set ? Reply::Ack() : Reply::Stall();
        case PortU2Timeout: p->u2Timeout = parameter; return set ? Reply::Ack() : Reply::Stall();
        case ForceLinkPmAccept: p->forceLinkPmAccept = set; return Reply::Ack();
        case PortRemoteWakeMask: return Reply::Ack();
        case CPortConnection: p->change &= ~kChangeConnection; return Reply::Ack();
        case CPortOverCurrent: p->change &= ~kChangeOverCurrent; return Reply::Ack();
        case CPortReset: p->change &= ~kChangeReset; return Reply::Ack();
        case CBhPortReset: p->change &= ~kChangeWarmReset; return Reply::Ack();
        case CPortLinkState: p->change &= ~kChangeLinkState; return Reply::Ack();
        case CPortConfigError: p->change &= ~kChangeConfigError; return Reply::Ack();
        default: return Reply::Stall();
        }
    }
    switch (selector) {
    case PortSuspend:
        if (set && p->enabled) {
            p->suspended = true;
            if (p->device != nullptr)
                p->device->setSuspended(true);
        } else if (!set && p->suspended) {
            // Resume is timed: the port stays suspended until settle finds the deadline passed,
            // then wakes the device and raises the suspend change.
            p->linkDone = Clock::now() + m_Environment.linkChangeTime();
        }
        return Reply::Ack();
    case PortEnable:
        if (set)
            return Reply::Stall();
        p->enabled = false;
        return Reply::Ack();
    case PortL1:
        if (set)
            return Reply::Stall();
        // Leaving L1 is immediate, and the change is raised only if the port was in L1.
        if (p->l1)
            p->change |= kChangeL1;
        p->l1 = false;
        return Reply::Ack();
    case PortTest: p->test = set; return Reply::Ack();
    case PortIndicator: p->indicator = set; return Reply::Ack();
    case CPortConnection: p->change &= ~kChangeConnection; return Reply::Ack();
    case CPortEnable: p->change &= ~kChangeEnable; return Reply::Ack();
    case CPortSuspend: p->change &= ~kChangeSuspend; return Reply::Ack();
    case CPortOverCurrent: p->change &= ~kChangeOverCurrent; return Reply::Ack();
    case CPortReset: p->change &= ~kChangeReset; return Reply::Ack();
    case CPortL1: p->change &= ~kChangeL1; return Reply::Ack();
    default: return Reply::Stall();
    }
}

// Carries out PORT_LINK_STATE on a SuperSpeed port. Disabling, restarting from disabled and
// leaving U2 take effect at once; other states are stored in pendingLink and applied by settle
// after the link change time.
Reply UsbHub::setLinkState(Port& p, std::uint8_t state)
{
    if (state > kMaxLinkState)
        return Reply::Stall();
    if (state == kSsDisabled) {
        p.enabled = false;
        p.link = kSsDisabled;
        return Reply::Ack();
    }
    if (state == kUsbHubRxDetect) {
        // Rx.Detect brings back only a disabled port that still has its connection. From other
        // states it is acknowledged without effect.
        if (p.link == kSsDisabled && p.connected) {
            // The link trains again from the start.
            p.enabled = true;
            p.link = kUsbHubU0;
            if (p.device != nullptr) {
                p.device->busReset();
                linkTrained(p);
            }
        }
        return Reply::Ack();
    }
    if (!p.enabled)
        return Reply::Ack();
    // An idle link may have become due for U2 since the port was last looked at, and the test
    // below needs its present state.
    settle(p);
    if (superSpeed() && state == kUsbHubU0 && p.link == kUsbHubU2) {
        // The exit takes microseconds, less than anything the stack can see.
        p.link = kUsbHubU0;
        p.idleSince = Clock::now();
        note("U0 asked for takes the port's link out of U2");
        return Reply::Ack();
    }
    p.pendingLink = state;
    p.linkDone = Clock::now() + m_Environment.linkChangeTime();
    return Reply::Ack();
}

Reply UsbHub::transfer(std::uint8_t endpointAddress, std::span<const std::uint8_t> outData, std::size_t inLength)
{
    // Only the status change endpoint behaves differently in a hub; other endpoints get the plain
    // device behaviour.
    if (endpointAddress != 0x81)
        return UsbDevice::transfer(endpointAddress, outData, inLength);
    if (!hasEndpoint(endpointAddress))
        return Reply::Silence();
    settleAll();
    // The status change bitmap: bit n for a change on port n.
    Bytes bitmap((m_Ports.size() + 8) / 8, 0);
    bool any = false;
    for (std::size_t i = 0; i < m_Ports.size(); ++i)
        if (m_Ports[i].change != 0) {
            bitmap[(i + 1) / 8] |= static_cast<std::uint8_t>(1u << ((i + 1) % 8));
            any = true;
        }
    // With no change the endpoint answers NAK and the host keeps polling. Reading the bitmap
    // clears nothing, so a port is reported again until its change bits are cleared by request.
    if (!any)
        return Reply::Nak();
    if (bitmap.size() > inLength)
        bitmap.resize(inLength);
    return Reply::Ack(bitmap);
}
