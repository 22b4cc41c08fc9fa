/*
 * Models an xHCI host controller at the level of registers, slots, endpoints and whole transfers,
 * without rings in memory. The constructor builds the configured device tree and plugs it into the
 * root ports. A driver then enables a slot, addresses a device through it and opens endpoints,
 * whose handles the transfers take. Each transfer finds its device afresh by walking from the
 * slot's root port, so port, link and hub state decide at that moment whether anything answers.
 * The public entry points that touch slots, endpoints, ports or notifications take m_Mutex, while
 * helpers such as slot(), route() and resetLocked() rely on their callers for it.
 */
#include "benchsim/xhci/XhciController.h"

#include "benchsim/Bench.h"
#include "benchsim/EventLog.h"
#include "benchsim/FaultSwitch.h"
#include "benchsim/operator/OperatorActions.h"
#include "benchsim/pci/PciTree.h"
#include "benchsim/xhci/ComplianceTestDevice.h"
#include "benchsim/xhci/FirmwareLoader.h"
#include "benchsim/xhci/TypeCBridge.h"
#include "benchsim/xhci/UsbHub.h"
#include "benchsim/xhci/UsbLinkTunnel.h"
#include "benchsim/xhci/XhciRegisterMap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <stdexcept>

using namespace xhci_model;

namespace {

const FaultSwitch kEventLost{
    "xhci.event.lost",
    "the controller carries out control transfers but posts no transfer event: a request the driver accepted must "
    "read as timed out, never as a success"};

constexpr std::uint32_t kXhciClass = 0x0C0330;
constexpr std::uint64_t kRegisterWindow = 0x10000;
constexpr std::uint64_t kRegisterBase = 0x6000000000;
// Reported in HCSPARAMS1 next to the slot and port counts.
constexpr std::uint32_t kMaxInterrupters = 8;
constexpr std::uint32_t kMaxPsa = 7;
// The two exit latencies share HCSPARAMS3: U1 in the low bits, U2 from bit 16 up.
constexpr std::uint32_t kU1ExitLatency = 0x0A;
constexpr std::uint32_t kU2ExitLatency = 0x07FF;
constexpr std::uint32_t kDoorbellOffset = 0x3000;
constexpr std::uint32_t kRuntimeOffset = 0x2000;
constexpr std::uint32_t kPageSize4K = 1;
// A route string has 20 bits, one nibble a hub tier, so five tiers are the most it can name.
constexpr std::uint8_t kMaxRouteTiers = 5;
// The unit MFINDEX counts in.
constexpr auto kMicroFrame = std::chrono::microseconds(125);

constexpr std::uint8_t kRequestSetAddress = 5;

// Whether a data packet of `bytes` crosses every USB4 tunnel on its way whole, towards the device
// (`downstream`) or from it.
bool TunnelsCarryData(const std::vector<UsbLinkTunnel*>& tunnels, std::size_t bytes, bool downstream)
{
    // With no tunnel on the way this is true, so an untunnelled path carries every size.
    return std::all_of(tunnels.begin(), tunnels.end(),
                       [bytes, downstream](const UsbLinkTunnel* t) { return t->carriesData(bytes, downstream); });
}

// Five hex digits show one digit a hub tier, the first tier rightmost: port 1 of the first hub,
// then port 2 of the next, reads 00021.
std::string RouteText(std::uint32_t route)
{
    char text[16];
    std::snprintf(text, sizeof text, "%05X", route);
    return text;
}

} // namespace

// Puts the PCI function into the tree as well as the controller on the bench, because
// configSpace() reaches configuration space through the tree at the same PCI address.
void XhciControllerPart::make(Bench& bench) const
{
    PciFunctionSpec spec;
    spec.address = config.pci;
    spec.kind = config.pci.bus == 0 ? PciFunctionKind::IntegratedEndpoint : PciFunctionKind::Endpoint;
    spec.vendorId = config.vendorId;
    spec.deviceId = config.deviceId;
    spec.classCode = kXhciClass;
    spec.revision = config.revision;
    // The device number moves the window in steps of 1 MiB: device 3 gets its registers at
    // 0x6000300000.
    spec.bars.push_back(PciBar{kRegisterWindow, kRegisterBase + (config.pci.device << 20), true, false});
    PciTree::Of(bench).add(spec);
    bench.add<XhciController>(config);
}

// Checks the limits, creates the ports, then builds and attaches the configured devices, and
// resets last so that the ports take the host reset with their devices in place. The slot table
// has one entry more than maxSlots, which lets a slot ID index it directly; index 0 is not handed
// out.
XhciController::XhciController(Bench& bench, const XhciControllerConfig& config)
    : BenchModel(bench, config.name.empty() ? "xhci " + config.pci.text() : config.name), m_Config(config),
      m_Start(Clock::now()), m_Slots(std::size_t{config.maxSlots} + 1)
{
    // A slot ID doubles as the USB address of its device, and USB addresses have 7 bits, hence
    // 127.
    if (config.maxSlots == 0 || config.maxSlots > 127)
        throw std::invalid_argument(name() + ": maxSlots must be from 1 to 127");
    // The port count has to fit the top byte of HCSPARAMS1.
    if (config.usb2Ports + config.usb3Ports == 0 || config.usb2Ports + config.usb3Ports > 255)
        throw std::invalid_argument(name() + ": a controller has from 1 to 255 root ports");
    if (config.usb3Minor > 2)
        throw std::invalid_argument(name() + ": the USB 3 ports' revision is 3.0, 3.1 or 3.2");
    for (std::uint8_t i = 1; i <= config.usb2Ports; ++i)
        m_Ports.emplace_back(*this, name() + " port " + std::to_string(i), i, false);
    for (std::uint8_t i = 1; i <= config.usb3Ports; ++i) {
        // USB 3 ports are numbered on after the USB 2 ports: with four USB 2 ports, the first USB
        // 3 port is number 5.
        const auto number = static_cast<std::uint8_t>(config.usb2Ports + i);
        m_Ports.emplace_back(*this, name() + " port " + std::to_string(number), number, true);
    }
    std::vector<std::uint8_t> connectors;
    for (const UsbDeviceSpec& spec : config.devices) {
        // A connector holds one device specification, though a USB 3 hub made from it fills both
        // the USB 2 and the USB 3 port of that connector.
        if (std::find(connectors.begin(), connectors.end(), spec.port) != connectors.end())
            throw std::invalid_argument(name() + ": connector " + std::to_string(spec.port) + " holds two devices");
        connectors.push_back(spec.port);
        const auto [usb2, usb3] = make(spec, std::to_string(spec.port));
        for (auto [device, superSpeed] : {std::pair{usb2, false}, std::pair{usb3, true}}) {
            if (device == nullptr)
                continue;
            const std::uint8_t count = superSpeed ? config.usb3Ports : config.usb2Ports;
            if (spec.port < 1 || spec.port > count)
                throw std::invalid_argument(name() + ": no " + (superSpeed ? "USB 3" : "USB 2") + " root port at connector " +
                                            std::to_string(spec.port));
            // Port n of either protocol belongs to connector n. With four USB 2 ports, connector 2
            // means index 1 for a USB 2 device and index 5, port number 6, for a SuperSpeed one.
            XhciRootPort& port = m_Ports[(superSpeed ? config.usb2Ports : 0) + spec.port - 1u];
            port.attach(device);
            port.setRemovable(!spec.embedded);
        }
    }
    resetLocked();
    // One handler serves every controller of the bench.
    OperatorActions& actions = bench.attachment<OperatorActions>();
    // Only a controller that finds the action without an owner registers it; the handler looks up
    // the controllers when it runs, so those added later are woken too.
    if (actions.owner("remote_wake").empty())
        actions.add("remote_wake", *this, [&bench](const OperatorActionCall&) {
            for (XhciController* controller : bench.models<XhciController>())
                controller->remoteWake();
        });
}

XhciController::~XhciController() = default;

// Asks every root port for a remote wake. Just the USB 3 ports that name a function also queue a
// function wake notification, with that function's number as its value.
void XhciController::remoteWake()
{
    std::lock_guard lock(m_Mutex);
    for (XhciRootPort& port : m_Ports)
        if (const std::optional<std::uint8_t> function = port.remoteWake(); function && port.usb3())
            deviceNotification(*port.attached(), bench_xhci::FunctionWakeNotification, *function);
}

// m_Devices owns every device made here, while ports and hubs hold plain pointers. The devices sit
// behind unique_ptr, so those pointers survive the growth of the list.
UsbDevice* XhciController::own(std::unique_ptr<UsbDevice> device)
{
    m_Devices.push_back(std::move(device));
    return m_Devices.back().get();
}

// Returns the USB 2 and the USB 3 half of what was built, null for a half that does not exist. Hub
// children pass through here too, so each gets its own link power management setting.
XhciController::DevicePair XhciController::make(const UsbDeviceSpec& spec, const std::string& path)
{
    const DevicePair made = makeKind(spec, path);
    for (UsbDevice* device : {made.first, made.second})
        if (device != nullptr)
            device->acceptLinkPm(spec.linkPmAccept);
    return made;
}

// Builds one specification, recursing into a hub's children. The path grows by one port a level,
// as in "1.3" for port 3 of the hub on connector 1, and serves to name devices that have no name
// of their own.
XhciController::DevicePair XhciController::makeKind(const UsbDeviceSpec& spec, const std::string& path)
{
    const bool superSpeed = usb_speeds::IsSuperSpeed(spec.speed);
    const std::string base = spec.name.empty() ? std::string(UsbDeviceKindName(spec.kind)) + " at " + path : spec.name;
    // A specification's own descriptors win over the generated ones; this applies to plain
    // devices, since the other kinds do not call it.
    auto described = [&](UsbSpeed speed) {
        return spec.descriptors ? *spec.descriptors
                                : UsbDescriptorSet::Made(speed, spec.identity, UsbDescriptorSet::PlainInterfaces(speed));
    };
    switch (spec.kind) {
    case UsbDeviceKind::Device: {
        UsbDevice* device = own(std::make_unique<UsbDevice>(*this, base, spec.speed, described(spec.speed)));
        return superSpeed ? DevicePair{nullptr, device} : DevicePair{device, nullptr};
    }
    case UsbDeviceKind::ComplianceDevice: {
        UsbDevice* device =
            own(std::make_unique<ComplianceTestDevice>(*this, base, spec.speed, spec.identity, spec.endpoints));
        return superSpeed ? DevicePair{nullptr, device} : DevicePair{device, nullptr};
    }
    case UsbDeviceKind::TypeCBridge: {
        UsbDevice* device = own(std::make_unique<TypeCBridge>(*this, base, spec.speed, spec.identity, spec.ppm));
        return superSpeed ? DevicePair{nullptr, device} : DevicePair{device, nullptr};
    }
    case UsbDeviceKind::FirmwareLoader: {
        const UsbSpeed chipSpeed = FirmwareLoader::Shape(spec.chip).speed;
        // The programmed device is made first because the loader keeps hold of it as its
        // successor. It goes into m_Devices but is not returned, so no port holds it at the start.
        UsbDevice* programmed = own(std::make_unique<ComplianceTestDevice>(*this, base + " (programmed)", chipSpeed,
                                                                           spec.identity, spec.endpoints));
        UsbDevice* loader = own(std::make_unique<FirmwareLoader>(*this, base, spec.chip, spec.loaderImage,
                                                                 spec.firmwareImage, *programmed));
        return {loader, nullptr};
    }
    case UsbDeviceKind::Hub: {
        UsbHubShape shape;
        shape.ports = spec.ports;
        shape.multipleTT = spec.multipleTT;
        shape.identity = spec.identity;
        // An embedded child on port 3 sets bit 3, 0x0008. The bound keeps the shift inside the
        // 16-bit mask, as port numbers are checked further down.
        for (const UsbDeviceSpec& child : spec.children)
            if (child.embedded && child.port < 16)
                shape.embeddedPorts = static_cast<std::uint16_t>(shape.embeddedPorts | (1u << child.port));
        // A given value is used as it stands. Otherwise the ID is computed from the path, which
        // gives the same bytes on every run: for path "1", byte 0 is 0xC0 + 17 + 49 = 258, cut to
        // 0x02, and each further byte is 3 higher. Both halves get the one shape and so the same
        // ID, which is what marks them as one hub.
        if (spec.containerId && spec.containerIdValue) {
            shape.containerId = spec.containerIdValue;
        } else if (spec.containerId) {
            shape.containerId.emplace();
            for (std::size_t i = 0; i < shape.containerId->size(); ++i)
                (*shape.containerId)[i] = static_cast<std::uint8_t>(0xC0 + i * 3 + path.size() * 17 + path.back());
        }
        // A route string nibble names a downstream port from 1 to 15, with 0 for the end of the
        // route.
        if (spec.ports == 0 || spec.ports > 15)
            throw std::invalid_argument(base + ": a hub has from 1 to 15 ports");
        // A USB 3 hub is two devices: a high speed half for USB 2 traffic and one at the specified
        // speed. A USB 2 hub has the first alone, at its own speed.
        auto* usb2 = static_cast<UsbHub*>(own(std::make_unique<UsbHub>(
            *this, base + (superSpeed ? " (USB 2)" : ""), superSpeed ? UsbSpeed::High : spec.speed, shape)));
        UsbHub* usb3 = superSpeed ? static_cast<UsbHub*>(own(
                                        std::make_unique<UsbHub>(*this, base + " (USB 3)", spec.speed, shape)))
                                  : nullptr;
        for (const UsbDeviceSpec& child : spec.children) {
            if (child.port < 1 || child.port > spec.ports)
                throw std::invalid_argument(base + ": no port " + std::to_string(child.port));
            const auto [childUsb2, childUsb3] = make(child, path + "." + std::to_string(child.port));
            // Each half of the child goes to the hub half of its own protocol, so one port number
            // can hold a USB 2 and a SuperSpeed child at once; two children of the same protocol
            // clash.
            for (auto [device, half] : {std::pair{childUsb2, usb2}, std::pair{childUsb3, usb3}}) {
                if (device == nullptr)
                    continue;
                if (half == nullptr)
                    throw std::invalid_argument(base + ": a USB 2 hub cannot hold the SuperSpeed device " + device->name());
                if (half->attached(child.port) != nullptr)
                    throw std::invalid_argument(base + ": port " + std::to_string(child.port) + " holds two devices");
                half->attach(child.port, device);
            }
        }
        return {usb2, usb3};
    }
    }
    return {nullptr, nullptr};
}

void XhciController::describe(std::ostream& out) const
{
    std::lock_guard lock(m_Mutex);
    out << name() << ": xHCI controller " << std::hex << m_Config.vendorId << ':' << m_Config.deviceId << std::dec
        << ", " << unsigned{m_Config.usb2Ports} << " USB 2 ports, " << unsigned{m_Config.usb3Ports} << " USB 3."
        << unsigned{m_Config.usb3Minor} << " ports, " << unsigned{m_Config.maxSlots} << " slots\n";
    for (const XhciRootPort& port : m_Ports)
        if (port.attached() != nullptr) {
            out << "  root port " << unsigned{port.number()} << (port.usb3() ? " (USB 3)" : " (USB 2)") << ":\n";
            port.attached()->describe(out, "    ");
        }
}

// Describes the controller the way its registers do: 4 KiB pages and 64-bit addressing agree with
// PAGESIZE and HCCPARAMS1.
BenchXhciIdentity XhciController::identity() const
{
    BenchXhciIdentity identity{};
    std::snprintf(identity.identifier, sizeof identity.identifier, "PCI\\VEN_%04X&DEV_%04X&REV_%02X\\%s",
                  m_Config.vendorId, m_Config.deviceId, m_Config.revision, m_Config.pci.text().c_str());
    identity.vendorId = m_Config.vendorId;
    identity.deviceId = m_Config.deviceId;
    identity.revision = m_Config.revision;
    identity.interfaceVersion = m_Config.interfaceVersion;
    identity.pageSize = 4096;
    identity.addressing64 = 1;
    identity.contextSize64 = 0;
    return identity;
}

// --- Tunnelled USB 3 links -----------------------------------------------------------------------

UsbTunnelledPort XhciController::usb3RootPort(std::uint8_t n)
{
    std::lock_guard lock(m_Mutex);
    if (n == 0 || n > m_Config.usb3Ports)
        throw std::invalid_argument(name() + ": no USB 3 root port " + std::to_string(n) + " for a USB3 tunnel");
    XhciRootPort& port = m_Ports[m_Config.usb2Ports + n - 1u];
    if (port.attached() != nullptr)
        throw std::invalid_argument(name() + ": USB 3 root port " + std::to_string(n) +
                                    " is a USB3 tunnel's link but holds " + port.attached()->name());
    return {port.number(), nullptr, 0};
}

// Builds the far end of a tunnelled link and attaches it to the root or hub port the tunnel stands
// for. The caller brings the cable in later through setCable().
UsbDevice* XhciController::placeTunnelled(const UsbTunnelledPort& port, const UsbDeviceSpec& spec,
                                          const std::string& path)
{
    std::lock_guard lock(m_Mutex);
    if (!usb_speeds::IsSuperSpeed(spec.speed))
        throw std::invalid_argument(name() + ": a USB3 tunnel carries only Enhanced SuperSpeed devices, not " +
                                    std::string(usb_speeds::Name(spec.speed)) + " ones");
    if (port.hub != nullptr && port.hub->attached(port.hubPort) != nullptr)
        throw std::invalid_argument(port.hub->name() + ": port " + std::to_string(port.hubPort) +
                                    " is a USB3 tunnel's link but holds " + port.hub->attached(port.hubPort)->name());
    if (port.hub != nullptr && (port.hubPort == 0 || port.hubPort > port.hub->portCount()))
        throw std::invalid_argument(port.hub->name() + ": no port " + std::to_string(port.hubPort) +
                                    " for a USB3 tunnel");
    UsbDevice* device = make(spec, path).second;
    if (port.hub != nullptr) {
        // The cable comes out before the device goes in, because a port starts with its cable in
        // and would otherwise see a connection before the tunnel is up.
        port.hub->setCable(port.hubPort, false);
        port.hub->attach(port.hubPort, device);
    } else {
        XhciRootPort& root = m_Ports[port.rootPort - 1u];
        root.setCable(false);
        root.attach(device);
    }
    return device;
}

void XhciController::setTunnel(const UsbTunnelledPort& port, UsbLinkTunnel* tunnel)
{
    std::lock_guard lock(m_Mutex);
    if (port.hub != nullptr)
        port.hub->setTunnel(port.hubPort, tunnel);
    else
        m_Ports[port.rootPort - 1u].setTunnel(tunnel);
}

void XhciController::setCable(const UsbTunnelledPort& port, bool in)
{
    std::lock_guard lock(m_Mutex);
    if (port.hub != nullptr)
        port.hub->setCable(port.hubPort, in);
    else
        m_Ports[port.rootPort - 1u].setCable(in);
}

// Both kinds of port report nothing while their link is untrained; the root port's wider value is
// narrowed to the type the hub uses.
std::optional<std::uint8_t> XhciController::trainedLinkState(const UsbTunnelledPort& port)
{
    std::lock_guard lock(m_Mutex);
    if (port.hub != nullptr)
        return port.hub->trainedLinkState(port.hubPort);
    const std::optional<std::uint32_t> state = m_Ports[port.rootPort - 1u].trainedLinkState();
    return state ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(*state)) : std::nullopt;
}

// --- UsbEnvironment --------------------------------------------------------------------------

void XhciController::note(const char* from, std::string_view text) { events().note(from, text); }
void XhciController::refused(const char* from, std::string_view why) { events().refused(from, why); }
// The qualified name calls the base class; an unqualified call would recurse into this override.
bool XhciController::faultOn(const FaultSwitch& fault) const { return BenchModel::faultOn(fault); }

Clock::duration XhciController::portResetTime() const { return std::chrono::milliseconds(m_Config.resetMs); }
Clock::duration XhciController::linkChangeTime() const { return std::chrono::milliseconds(m_Config.linkMs); }

// Swaps one device for another on whichever port holds it, looking at the root ports first and
// then at every hub. The trace gets the unplug before the plug, and port 0 stands for a place
// behind a hub.
void XhciController::reattach(UsbDevice& from, UsbDevice& to)
{
    events().plug(source(), 0, false, from.name());
    for (XhciRootPort& port : m_Ports)
        if (port.reattach(from, to)) {
            events().plug(source(), port.number(), true, to.name());
            return;
        }
    for (const auto& device : m_Devices)
        if (UsbHub* hub = device->asHub(); hub != nullptr && hub->reattach(from, to)) {
            events().plug(source(), 0, true, to.name());
            return;
        }
}

// Finds the slot by routing each addressed slot and comparing the device reached with the sender.
// Slot ID 0 is queued when no slot leads to it. It takes no lock of its own: remoteWake() calls it
// with m_Mutex held.
void XhciController::deviceNotification(const UsbDevice& from, std::uint32_t type, std::uint32_t value)
{
    std::uint32_t slotId = 0;
    for (std::size_t i = 1; i < m_Slots.size(); ++i)
        if (m_Slots[i].state == SlotState::Addressed && route(m_Slots[i].context, m_Slots[i].address) == &from)
            slotId = static_cast<std::uint32_t>(i);
    m_Notifications.push_back({type, slotId, value});
}

// --- Registers ----------------------------------------------------------------------------------

bool XhciController::readCapability(std::uint32_t offset, std::uint32_t& value) const
{
    const std::uint32_t ports = m_Config.usb2Ports + m_Config.usb3Ports;
    switch (offset) {
    case kCapLength: value = kCapabilityLength | std::uint32_t{m_Config.interfaceVersion} << 16; return true;
    case kHcsParams1: value = m_Config.maxSlots | kMaxInterrupters << 8 | ports << 24; return true;
    case kHcsParams2: value = 0; return true;
    case kHcsParams3: value = kU1ExitLatency | kU2ExitLatency << 16; return true;
    case kHccParams1:
        // The extended capabilities pointer counts dwords, hence the division by 4 of a byte
        // offset.
        value = kAc64 | kPortPowerControl | kMaxPsa << kMaxPsaShift | (xhci_model::kExtendedCapabilities / 4) << kXecpShift;
        return true;
    case kDbOff: value = kDoorbellOffset; return true;
    case kRtsOff: value = kRuntimeOffset; return true;
    case kHccParams2: value = 0; return true;
    default: break;
    }
    // The Supported Protocol capabilities: the USB 2 range, then the USB 3 range.
    struct Range {
        std::uint8_t major, minor, first, count;
        std::uint32_t defined;
    };
    // A protocol without ports gets no capability. On a controller with USB 3 ports alone, the USB
    // 3 range is therefore the first and only one.
    std::vector<Range> ranges;
    if (m_Config.usb2Ports != 0)
        ranges.push_back({2, 0, 1, m_Config.usb2Ports, m_Config.usb2Lpm ? kUsb2L1Capable | kUsb2HardwareLpm : 0});
    // The first port follows the USB 2 range, as in the constructor's numbering: four USB 2 ports
    // make it 5.
    if (m_Config.usb3Ports != 0)
        ranges.push_back({3, m_Config.usb3Minor, static_cast<std::uint8_t>(m_Config.usb2Ports + 1), m_Config.usb3Ports, 0});
    if (offset >= xhci_model::kExtendedCapabilities && offset < xhci_model::kExtendedCapabilities + ranges.size() * kSupportedProtocolDwords * 4) {
        // The byte offset splits into which capability and which dword of it. The capabilities lie
        // back to back, so their common size also gives the link from one to the next, and 0 ends
        // the list.
        const std::size_t index = (offset - xhci_model::kExtendedCapabilities) / (kSupportedProtocolDwords * 4);
        const std::uint32_t dword = (offset - xhci_model::kExtendedCapabilities) / 4 % kSupportedProtocolDwords;
        const Range& range = ranges[index];
        const std::uint32_t next = index + 1 < ranges.size() ? kSupportedProtocolDwords : 0;
        switch (dword) {
        case 0: value = kSupportedProtocolId | next << 8 | std::uint32_t{range.minor} << 16 | std::uint32_t{range.major} << 24; break;
        case 1: value = kUsbName; break;
        case 2: value = range.first | std::uint32_t{range.count} << 8 | range.defined; break;
        default: value = 0; break;
        }
        return true;
    }
    value = 0;
    return offset < kCapabilitySpaceEnd;
}

// The fixed registers come first, then one register set a port, so an offset past the last port's
// set is refused. Offsets below the port sets that hold nothing read as 0.
bool XhciController::readOperational(std::uint32_t offset, std::uint32_t& value)
{
    const std::uint32_t portEnd = kPortSets + kPortSetStride * static_cast<std::uint32_t>(m_Ports.size());
    if (offset >= kPortSets && offset < portEnd) {
        // The division picks the port and the remainder the register within its set: index 0 is
        // root port 1.
        XhciRootPort& port = m_Ports[(offset - kPortSets) / kPortSetStride];
        switch ((offset - kPortSets) % kPortSetStride) {
        case kPortSc: value = port.portsc(); break;
        case kPortPmsc: value = port.pmsc(); break;
        case kPortLi: value = port.li(); break;
        default: value = port.hlpmc(); break;
        }
        return true;
    }
    if (offset >= portEnd)
        return false;
    switch (offset) {
    case kUsbCmd: value = m_Command; break;
    // The halted bit is derived from Run/Stop and not stored, so clearing Run/Stop shows as halted
    // on the very next status read.
    case kUsbSts: value = m_Status | ((m_Command & kRunStop) == 0 ? kHalted : 0); break;
    case kPageSize: value = kPageSize4K; break;
    default: {
        auto it = m_Operational.find(offset);
        value = it == m_Operational.end() ? 0 : it->second;
        break;
    }
    }
    return true;
}

// Takes port registers to their port, which applies its own write rules, and handles the rest
// here. Writes to read-only registers succeed without effect, as they do on a bus.
bool XhciController::writeOperational(std::uint32_t offset, std::uint32_t value)
{
    const std::uint32_t portEnd = kPortSets + kPortSetStride * static_cast<std::uint32_t>(m_Ports.size());
    if (offset >= kPortSets && offset < portEnd) {
        XhciRootPort& port = m_Ports[(offset - kPortSets) / kPortSetStride];
        switch ((offset - kPortSets) % kPortSetStride) {
        case kPortSc: port.writePortsc(value); break;
        case kPortPmsc: port.writePmsc(value); break;
        case kPortLi: break;
        default: port.writeHlpmc(value); break;
        }
        return true;
    }
    if (offset >= portEnd)
        return false;
    switch (offset) {
    case kUsbCmd:
        // The reset completes within this write and drops the other command bits, so a driver
        // polling the reset bit finds it clear at once.
        if ((value & kHostReset) != 0) {
            resetLocked();
            return true;
        }
        m_Command = value & ~kHostReset;
        return true;
    // Status bits are cleared by writing 1 and kept by writing 0; the mask leaves the remaining
    // bits out of the driver's reach.
    case kUsbSts: m_Status &= ~(value & kStatusWriteClear); return true;
    case kPageSize: return true;
    case kDnCtrl:
    case kCrcr:
    case kCrcr + 4:
    case kDcbaap:
    case kDcbaap + 4:
    case kConfig: m_Operational[offset] = value; return true;
    default: return true; // reserved: the write is dropped
    }
}

// Takes a space and an offset inside it in place of a flat address. Offsets must be dword aligned;
// a refused read goes to the trace.
bool XhciController::readRegister(std::uint32_t space, std::uint32_t offset, std::uint32_t& value)
{
    std::lock_guard lock(m_Mutex);
    bool ok = offset % 4 == 0;
    if (ok) {
        switch (space) {
        case kCapabilitySpace: ok = readCapability(offset, value); break;
        case kOperationalSpace: ok = readOperational(offset, value); break;
        case kRuntimeSpace:
            if (offset == kMfIndex) {
                // Counts 125 microsecond frames since construction, so 1 ms reads as 8. The mask
                // makes it wrap, and a controller reset does not restart it.
                value = static_cast<std::uint32_t>((Clock::now() - m_Start) / kMicroFrame) & kMfIndexMask;
            } else {
                auto it = m_Runtime.find(offset);
                value = it == m_Runtime.end() ? 0 : it->second;
                ok = offset < kRuntimeSpaceEnd;
            }
            break;
        default: ok = false; break;
        }
    }
    if (!ok)
        events().refused(source(), "register read outside the controller's spaces: space " + std::to_string(space) +
                                       " offset " + std::to_string(offset));
    return ok;
}

// Capability space falls to the default case and is refused, because it is read-only.
bool XhciController::writeRegister(std::uint32_t space, std::uint32_t offset, std::uint32_t value)
{
    std::lock_guard lock(m_Mutex);
    bool ok = offset % 4 == 0;
    if (ok) {
        switch (space) {
        case kOperationalSpace: ok = writeOperational(offset, value); break;
        case kRuntimeSpace:
            // MFINDEX lies below the interrupter registers and is thereby read-only; the
            // interrupter registers just store what is written.
            ok = offset >= kInterrupters && offset < kRuntimeSpaceEnd;
            if (ok)
                m_Runtime[offset] = value;
            break;
        default: ok = false; break;
        }
    }
    if (!ok) {
        events().refused(source(), "register write outside the controller's writable spaces: space " +
                                       std::to_string(space) + " offset " + std::to_string(offset));
        return false;
    }
    // The space goes in the upper 32 bits of the traced address, so offset 0x10 of space 2 appears
    // as 0x200000010. A host controller reset traces its own event before this one.
    events().registerWrite(source(), std::uint64_t{space} << 32 | offset, value, 0xFFFFFFFF);
    return true;
}

// Reads pass straight to the PCI tree; writes are turned into a read, merge and write of every
// dword they touch.
bool XhciController::configSpace(std::uint32_t offset, std::uint32_t length, std::uint8_t* data, bool read)
{
    PciTree* tree = bench().find<PciTree>();
    if (tree == nullptr || data == nullptr)
        return false;
    if (read)
        return tree->read(m_Config.pci, offset, data, length);
    // The tree takes whole dwords: the bytes around the written ones keep their value.
    for (std::uint32_t at = offset & ~3u; at < offset + length; at += 4) {
        std::uint8_t dword[4];
        if (!tree->read(m_Config.pci, at, dword, 4))
            return false;
        for (std::uint32_t i = 0; i < 4; ++i)
            if (at + i >= offset && at + i < offset + length)
                dword[i] = data[at + i - offset];
        const std::uint32_t value = dword[0] | dword[1] << 8 | dword[2] << 16 | std::uint32_t{dword[3]} << 24;
        if (!tree->write(m_Config.pci, at, value))
            return false;
    }
    return true;
}

// --- Commands -----------------------------------------------------------------------------------

void XhciController::resetLocked()
{
    m_Command = 0;
    m_Status = 0;
    m_Operational.clear();
    m_Runtime.clear();
    for (Slot& s : m_Slots)
        s = Slot{};
    m_Endpoints.clear();
    m_Notifications.clear();
    for (XhciRootPort& port : m_Ports)
        port.hostReset(true);
    events().reset(source(), 0, false, "host controller reset");
}

bool XhciController::reset()
{
    std::lock_guard lock(m_Mutex);
    resetLocked();
    return true;
}

// Resolves a slot ID for the other commands: null for 0, for an ID beyond the table and for a
// disabled slot, so they need no range check of their own.
XhciController::Slot* XhciController::slot(std::uint8_t slotId)
{
    if (slotId == 0 || slotId >= m_Slots.size() || m_Slots[slotId].state == SlotState::Disabled)
        return nullptr;
    return &m_Slots[slotId];
}

// Hands out the lowest free slot, cleared of its previous use. The return value 0 means that none
// was free, which is unambiguous because slot IDs start at 1.
std::uint8_t XhciController::enableSlot()
{
    std::lock_guard lock(m_Mutex);
    for (std::size_t i = 1; i < m_Slots.size(); ++i)
        if (m_Slots[i].state == SlotState::Disabled) {
            m_Slots[i] = Slot{};
            m_Slots[i].state = SlotState::Enabled;
            return static_cast<std::uint8_t>(i);
        }
    events().refused(source(), "Enable Slot: no slot is free");
    return 0;
}

bool XhciController::disableSlot(std::uint8_t slotId)
{
    std::lock_guard lock(m_Mutex);
    if (slot(slotId) == nullptr) {
        events().refused(source(), "Disable Slot of a slot that is not enabled: " + std::to_string(slotId));
        return false;
    }
    m_Slots[slotId] = Slot{};
    // The endpoints go with their slot. A handle left behind would become usable again, on another
    // device, once enableSlot() hands the same ID out anew.
    for (auto it = m_Endpoints.begin(); it != m_Endpoints.end();)
        it = it->second.slotId == slotId ? m_Endpoints.erase(it) : std::next(it);
    return true;
}

// Finds the device a packet reaches right now, or null when the way is blocked or nobody has the
// address. The tunnels on the way are collected from the root port outwards; after a null result
// the list may be partial, so it counts only together with a device.
UsbDevice* XhciController::route(const BenchXhciSlot& context, std::uint8_t address,
                                 std::vector<UsbLinkTunnel*>* crossed)
{
    if (context.rootPort == 0 || context.rootPort > m_Ports.size())
        return nullptr;
    XhciRootPort& port = m_Ports[context.rootPort - 1u];
    UsbDevice* device = port.reachable();
    if (device == nullptr)
        return nullptr;
    const auto cross = [crossed](UsbLinkTunnel* tunnel) {
        if (crossed != nullptr && tunnel != nullptr)
            crossed->push_back(tunnel);
    };
    cross(port.tunnel());
    // A device answers when it is powered, awake and has exactly this address. Address 0 finds a
    // device that has been reset but not yet addressed.
    auto answers = [address](UsbDevice* d) {
        return d != nullptr && d->state() != UsbDeviceState::Attached && !d->suspended() && d->address() == address;
    };
    if (port.usb3()) {
        // Enhanced SuperSpeed packets follow the route string, one hub tier a nibble.
        for (std::uint8_t tier = 0; tier < kMaxRouteTiers; ++tier) {
            // Tier 0 is the lowest nibble: route 0x00021 leaves the first hub by port 1 and the
            // second by port 2, and the zero nibble after that ends the walk at the device there.
            const auto downstream = static_cast<std::uint8_t>(context.routeString >> (4 * tier) & 0xF);
            if (downstream == 0)
                break;
            UsbHub* hub = device->asHub();
            // A hub uses the nibble its programmed depth tells it to, so a hub without
            // SET_HUB_DEPTH or with a depth other than its tier would not pass the packet on as
            // meant.
            if (hub == nullptr || device->suspended() || !hub->routes() || hub->hubDepth() != tier)
                return nullptr;
            device = hub->reachable(downstream);
            if (device == nullptr)
                return nullptr;
            cross(hub->tunnel(downstream));
        }
        return answers(device) ? device : nullptr;
    }
    // USB 2 packets reach every enabled port below the root port; the address picks the device.
    std::vector<UsbDevice*> found;
    // The walk covers the whole tree below the root port and does not stop at a match, which is
    // how duplicate addresses come to light. A suspended hub hides everything behind it.
    std::vector<UsbDevice*> pending{device};
    while (!pending.empty()) {
        UsbDevice* d = pending.back();
        pending.pop_back();
        if (answers(d))
            found.push_back(d);
        if (UsbHub* hub = d->asHub(); hub != nullptr && !d->suspended())
            for (std::uint8_t p = 1; p <= hub->portCount(); ++p)
                if (UsbDevice* below = hub->reachable(p))
                    pending.push_back(below);
    }
    // Two answers would collide on the bus, so the packet counts as reaching nobody.
    if (found.size() > 1)
        events().refused(source(), "two devices answer at address " + std::to_string(address));
    return found.size() == 1 ? found.front() : nullptr;
}

// Moves an enabled or default slot on. With blockSetAddress it ends in the default state and
// nothing goes out on the bus, which lets a driver read the first descriptor bytes at address 0.
// Without it, the device gets SET_ADDRESS and the slot becomes addressed. The address argument is
// written in the second case alone.
bool XhciController::addressDevice(std::uint8_t slotId, const BenchXhciSlot& context, bool blockSetAddress,
                                   std::uint8_t& address)
{
    std::lock_guard lock(m_Mutex);
    Slot* s = slot(slotId);
    if (s == nullptr || s->state == SlotState::Addressed) {
        events().refused(source(), "Address Device: slot " + std::to_string(slotId) + " is not enabled or default");
        return false;
    }
    // This check comes before the slot is touched, so a dead port leaves its context as it was.
    if (context.rootPort == 0 || context.rootPort > m_Ports.size() || m_Ports[context.rootPort - 1u].reachable() == nullptr) {
        events().refused(source(), "Address Device: root port " + std::to_string(context.rootPort) + " is not enabled");
        return false;
    }
    // From here on a failure leaves the new context in place with address 0; the slot keeps its
    // state and the command can be repeated.
    s->context = context;
    s->address = 0;
    if (blockSetAddress) {
        s->state = SlotState::Default;
        return true;
    }
    // The device still listens at address 0, whatever address the slot is about to get.
    UsbDevice* device = route(context, 0);
    const auto assigned = slotId; // the controller gives each slot its own USB address
    const std::string where = "slot " + std::to_string(slotId) + " root port " + std::to_string(context.rootPort) +
                              " route " + RouteText(context.routeString);
    if (device == nullptr) {
        events().refused(source(), "Address Device: nothing answers at address 0 on " + where);
        return false;
    }
    const usb_wire::Reply reply = device->control({0x00, kRequestSetAddress, assigned, 0, 0}, {});
    if (reply.handshake != usb_wire::Handshake::Ack) {
        events().refused(source(), "Address Device: SET_ADDRESS not acknowledged on " + where);
        return false;
    }
    // The slot changes state after the device's acknowledgement, so slot and device agree on the
    // address.
    s->state = SlotState::Addressed;
    s->address = assigned;
    address = assigned;
    events().note(source(), "Address Device: " + device->name() + " is address " + std::to_string(assigned) + " of " +
                                where);
    return true;
}

// Changes the packet size of the default endpoint, for a driver that has learned the real value
// from the device. The slot must have been through addressDevice() first.
bool XhciController::evaluateContext(std::uint8_t slotId, std::uint16_t maxPacketSize0)
{
    std::lock_guard lock(m_Mutex);
    Slot* s = slot(slotId);
    if (s == nullptr || s->state == SlotState::Enabled)
        return false;
    s->context.maxPacketSize0 = maxPacketSize0;
    return true;
}

// Marks the slot as a hub's; the two unnamed arguments have no effect.
bool XhciController::configureHub(std::uint8_t slotId, std::uint8_t, bool)
{
    std::lock_guard lock(m_Mutex);
    Slot* s = slot(slotId);
    if (s == nullptr || s->state == SlotState::Enabled)
        return false;
    s->hub = true;
    return true;
}

// Resets the controller's view of the device and sends nothing to it. Transfers on the slot go to
// address 0 afterwards, so they find the device once a port reset has taken it back there.
bool XhciController::resetDevice(std::uint8_t slotId)
{
    std::lock_guard lock(m_Mutex);
    Slot* s = slot(slotId);
    if (s == nullptr || s->state != SlotState::Addressed)
        return false;
    s->state = SlotState::Default;
    s->address = 0;
    // Every endpoint but the default one goes.
    for (auto it = m_Endpoints.begin(); it != m_Endpoints.end();)
        it = it->second.slotId == slotId && it->second.setup.address != 0 ? m_Endpoints.erase(it) : std::next(it);
    return true;
}

// A control endpoint can be opened as soon as the slot is enabled, since the driver needs it
// before the device has an address. Other types need an addressed slot and a nonzero packet size.
// A return of 0 means refusal.
std::uint32_t XhciController::openEndpoint(std::uint8_t slotId, const BenchXhciEndpoint& endpoint)
{
    std::lock_guard lock(m_Mutex);
    Slot* s = slot(slotId);
    const bool control = endpoint.transferType == 0;
    if (s == nullptr || endpoint.transferType > 3 || (!control && s->state != SlotState::Addressed) ||
        (!control && endpoint.maxPacketSize == 0)) {
        events().refused(source(), "endpoint open refused on slot " + std::to_string(slotId));
        return 0;
    }
    // The counter runs on across controller resets, so a handle from before a reset does not match
    // an endpoint opened after it.
    const std::uint32_t handle = m_NextHandle++;
    m_Endpoints[handle] = Endpoint{slotId, endpoint, false};
    return handle;
}

bool XhciController::closeEndpoint(std::uint32_t handle)
{
    std::lock_guard lock(m_Mutex);
    return m_Endpoints.erase(handle) == 1;
}

// Clears the halt on the controller's side alone. The device keeps its own endpoint halt until the
// driver sends it CLEAR_FEATURE, and would stall the next transfer again.
bool XhciController::resetEndpoint(std::uint8_t slotId, std::uint8_t address, bool)
{
    std::lock_guard lock(m_Mutex);
    bool found = false;
    for (auto& [handle, endpoint] : m_Endpoints)
        if (endpoint.slotId == slotId && endpoint.setup.address == address) {
            endpoint.halted = false;
            found = true;
        }
    return found;
}

bool XhciController::endpointState(std::uint32_t handle, std::uint8_t& state)
{
    std::lock_guard lock(m_Mutex);
    auto it = m_Endpoints.find(handle);
    if (it == m_Endpoints.end())
        return false;
    state = it->second.halted ? bench_xhci::EndpointHalted : bench_xhci::EndpointRunning;
    return true;
}

// --- Transfers -------------------------------------------------------------------------------

BenchXhciCompletion XhciController::complete(std::uint8_t code, std::uint32_t bytes) const
{
    return BenchXhciCompletion{bench_xhci::Completed, code, bytes};
}

// Turns an acknowledged reply into a completion. Into a 64-byte buffer, 18 bytes give ShortPacket
// with 18 moved and 64 bytes give Success; 18 bytes for an 8-byte buffer give BabbleDetected and
// nothing is copied.
BenchXhciCompletion XhciController::delivered(const usb_wire::Reply& reply, bool in, std::uint8_t* data,
                                              std::uint32_t length) const
{
    // An acknowledged OUT transfer counts as moved in full.
    if (!in)
        return complete(bench_xhci::Success, length);
    // More data than the transfer's buffer holds.
    if (reply.data.size() > length)
        return complete(bench_xhci::BabbleDetected, length);
    if (data == nullptr && !reply.data.empty())
        return complete(bench_xhci::DataBufferError, 0);
    if (!reply.data.empty())
        std::memcpy(data, reply.data.data(), reply.data.size());
    const auto moved = static_cast<std::uint32_t>(reply.data.size());
    return complete(moved < length ? bench_xhci::ShortPacket : bench_xhci::Success, moved);
}

// Carries out a whole control transfer in one call: it routes to the device, hands over setup
// packet and OUT data together, and maps the handshake to a completion code. Unlike transfer(), it
// does not mark the endpoint halted on a stall, so the next request goes out without a
// resetEndpoint().
BenchXhciCompletion XhciController::control(std::uint32_t handle, const BenchXhciSetup& setup, std::uint8_t* data,
                                            std::uint32_t length)
{
    std::lock_guard lock(m_Mutex);
    auto it = m_Endpoints.find(handle);
    Slot* s = it == m_Endpoints.end() ? nullptr : slot(it->second.slotId);
    if (s == nullptr || it->second.setup.transferType != 0)
        return complete(bench_xhci::TrbError, 0);
    const usb_wire::Setup wire{setup.bmRequestType, setup.bRequest, setup.wValue, setup.wIndex, setup.wLength};
    // The trace shows the packet as it goes over the wire, low byte first: a wValue of 0x0100
    // becomes 00 01.
    const std::uint8_t packet[8] = {setup.bmRequestType,
                                    setup.bRequest,
                                    static_cast<std::uint8_t>(setup.wValue),
                                    static_cast<std::uint8_t>(setup.wValue >> 8),
                                    static_cast<std::uint8_t>(setup.wIndex),
                                    static_cast<std::uint8_t>(setup.wIndex >> 8),
                                    static_cast<std::uint8_t>(setup.wLength),
                                    static_cast<std::uint8_t>(setup.wLength >> 8)};
    std::vector<UsbLinkTunnel*> tunnels;
    UsbDevice* device = route(s->context, s->address, &tunnels);
    // Silence is the starting point, so an unreachable device ends as a transaction error without
    // a case of its own.
    usb_wire::Reply reply = usb_wire::Reply::Silence();
    const bool hasOut = !wire.in() && data != nullptr;
    // A data packet a tunnel does not carry whole fails every retry: the transaction errs.
    if (device != nullptr && TunnelsCarryData(tunnels, hasOut ? length : 0, true)) {
        reply = device->control(wire, hasOut ? std::span<const std::uint8_t>(data, length) : std::span<const std::uint8_t>());
        // The device has carried out the request by now; only its answer is lost, so the host sees
        // an error although the device's state may have changed.
        if (!TunnelsCarryData(tunnels, reply.data.size(), false))
            reply = usb_wire::Reply::Silence();
        for (UsbLinkTunnel* tunnel : tunnels)
            tunnel->traffic({s->address, 0, setup.wLength});
    }
    events().packet(source(), PacketDirection::Downstream, s->context.rootPort, packet,
                    "slot " + std::to_string(it->second.slotId) + (device != nullptr ? " to " + device->name() : " to nothing"));
    BenchXhciCompletion completion;
    switch (reply.handshake) {
    case usb_wire::Handshake::Silence: completion = complete(bench_xhci::UsbTransactionError, 0); break;
    case usb_wire::Handshake::Stall: completion = complete(bench_xhci::StallError, 0); break;
    // Pending carries no completion code: the transfer is not over, and the caller is to try it
    // again.
    case usb_wire::Handshake::Nak: completion = BenchXhciCompletion{bench_xhci::Pending, 0, 0}; break;
    case usb_wire::Handshake::Ack: completion = delivered(reply, wire.in(), data, length); break;
    }
    // The device has already acted when the event is dropped. A pending transfer has no event to
    // lose and stays as it is.
    if (faultOn(kEventLost) && completion.outcome == bench_xhci::Completed)
        completion.outcome = bench_xhci::Lost;
    return completion;
}

// The counterpart of control() for the other endpoint types, with the direction taken from bit 7
// of the endpoint address. An endpoint that has stalled refuses further transfers until
// resetEndpoint().
BenchXhciCompletion XhciController::transfer(std::uint32_t handle, std::uint8_t* data, std::uint32_t length)
{
    std::lock_guard lock(m_Mutex);
    auto it = m_Endpoints.find(handle);
    Slot* s = it == m_Endpoints.end() ? nullptr : slot(it->second.slotId);
    if (s == nullptr || it->second.setup.transferType == 0)
        return complete(bench_xhci::TrbError, 0);
    Endpoint& endpoint = it->second;
    // Tested before routing, so a halted endpoint causes no bus traffic and wakes no idle link.
    if (endpoint.halted)
        return complete(bench_xhci::StallError, 0);
    const bool in = (endpoint.setup.address & 0x80) != 0;
    std::vector<UsbLinkTunnel*> tunnels;
    UsbDevice* device = route(s->context, s->address, &tunnels);
    usb_wire::Reply reply = usb_wire::Reply::Silence();
    // For an IN transfer no payload goes downstream, so size 0 is tested here and the real size
    // once the device has answered.
    if (device != nullptr && TunnelsCarryData(tunnels, in ? 0 : length, true)) {
        reply = device->transfer(endpoint.setup.address,
                                 !in && data != nullptr ? std::span<const std::uint8_t>(data, length)
                                                        : std::span<const std::uint8_t>(),
                                 in ? length : 0);
        if (!TunnelsCarryData(tunnels, reply.data.size(), false))
            reply = usb_wire::Reply::Silence();
        // A tunnel hears of acknowledged transfers alone, with the bytes that really moved: an IN
        // of 512 answered with 100 is reported as 100.
        if (reply.handshake == usb_wire::Handshake::Ack)
            for (UsbLinkTunnel* tunnel : tunnels)
                tunnel->traffic({s->address, endpoint.setup.address,
                                 in ? static_cast<std::uint32_t>(reply.data.size()) : length});
    }
    switch (reply.handshake) {
    case usb_wire::Handshake::Silence: return complete(bench_xhci::UsbTransactionError, 0);
    case usb_wire::Handshake::Stall: endpoint.halted = true; return complete(bench_xhci::StallError, 0);
    case usb_wire::Handshake::Nak: return BenchXhciCompletion{bench_xhci::Pending, 0, 0};
    case usb_wire::Handshake::Ack: break;
    }
    return delivered(reply, in, data, length);
}

// Hands out the oldest notification and removes it; false leaves the argument untouched.
bool XhciController::takeNotification(BenchXhciNotification& notification)
{
    std::lock_guard lock(m_Mutex);
    if (m_Notifications.empty())
        return false;
    notification = m_Notifications.front();
    m_Notifications.pop_front();
    return true;
}

std::size_t XhciController::openEndpoints() const
{
    std::lock_guard lock(m_Mutex);
    return m_Endpoints.size();
}

std::size_t XhciController::enabledSlots() const
{
    std::lock_guard lock(m_Mutex);
    return static_cast<std::size_t>(
        std::count_if(m_Slots.begin(), m_Slots.end(), [](const Slot& s) { return s.state != SlotState::Disabled; }));
}

// Matches the full name against every device made, plugged in or not, and returns the first in
// order of creation. The pointer stays owned by the controller.
UsbDevice* XhciController::device(std::string_view wanted) const
{
    std::lock_guard lock(m_Mutex);
    for (const auto& device : m_Devices)
        if (device->name() == wanted)
            return device.get();
    return nullptr;
}
