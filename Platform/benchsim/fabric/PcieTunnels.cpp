#include "benchsim/fabric/PcieTunnels.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <stdexcept>
#include <string>

#include "benchsim/FaultSwitch.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/fabric/Adapter.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/Link.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/PathRegisters.h"
#include "benchsim/fabric/Router.h"
#include "benchsim/pci/PciTree.h"

namespace fabric {

using namespace regs;
using fields::Get;

const FaultSwitch kLtssmStuck{
    "router.pcie.ltssm_stuck",
    "PCIe adapters' LTSSM stays in Polling and never reaches Detect, and their PCIe links never train, so the "
    "PCIe path set-up's wait for RX Detect fails and no switch appears behind the host's port."};
const FaultSwitch kForeignIds{
    "router.pcie.foreign_ids",
    "The PCI functions of a router's PCIe switch and endpoints carry another maker's vendor ID, so the router "
    "structure test finds no switch, root port or endpoint with the IDs of the VIF."};
const FaultSwitch kL1NeverEntered{
    "router.pcie.l1_never_entered",
    "Tunnelled PCIe links never enter L1, whatever ASPM allows, so the ASPM L1 test finds no L1 entry (requirement "
    "11.2.1.2.1)."};
const FaultSwitch kRstStuck{
    "router.pcie.rst_stuck",
    "PCIe adapters' RST bit in ADP_PCIE_CS_0 stays 1 after their tunnel comes up, so the path teardown test finds "
    "RST set with the path set up again (requirement 11.3.2.2)."};
const FaultSwitch kPathEnableKept{
    "router.pcie.path_enable_kept",
    "A router keeps Path Enable of its PCIe adapter set when the link its tunnel crosses goes away, so the path "
    "teardown test at a downstream-facing port finds it set after the unplug (requirement 11.3.2.1)."};
const FaultSwitch kUpstreamLinkNative{
    "router.pcie.upstream_link_native",
    "The switch upstream port of the router under test, the function of its PCIe upstream adapter, declares in Link "
    "Capabilities a native link, 5.0 GT/s and ASPM L0s beside L1, so at its upstream facing port the supported "
    "tunnel speed test fails requirement 11.2.1.1 and the unsupported LTSSM states test requirement 11.2.1.2.2."};
const FaultSwitch kUpstreamPayload256{
    "router.pcie.upstream_mps_256",
    "The switch upstream port of the router under test declares 256-byte payloads in Device Capabilities where its "
    "router's ports support 128 bytes only, so at the upstream facing port of a version 1 router the max payload "
    "size test fails requirement 11.2.3.1."};
const FaultSwitch kTunnelingEnableClears{
    "router.tunneling.enable_clears",
    "Device routers clear PCIe Tunneling On and USB3 Tunneling On in ROUTER_CS_5 as soon as software sets them, so "
    "the PCIe path set-up finds PCIe tunnelling off and stops."};

namespace {

constexpr std::uint32_t kPcieHopId = 8;
constexpr unsigned kLastBus = 255;
constexpr std::uint8_t kTunnelledLinkSpeed = 1; // 2.5 GT/s
constexpr std::uint8_t kNativeLinkSpeed = 2;     // 5.0 GT/s
constexpr std::uint32_t kSmallestPayload = 128;
// Root ports of a host: functions of one device, then the next.
constexpr unsigned kRootPortsPerDevice = 8;

bool PathEnabled(const Adapter& pcie)
{
    return (pcie.stored(model::kProtocolCapability) & ADP_PROTOCOL_CS_0_ENABLE) != 0;
}

// The HopID 8 entry of `from` is valid and leaves through `to`.
bool Hop(const Adapter& from, const Adapter& to, Clock::time_point now)
{
    const std::optional<PathEntry> entry = from.pathEntry(kPcieHopId, now);
    return entry && (entry->cs0 & PATH_CS_0_VALID) != 0 && Get(entry->cs0, PATH_CS_0_OUTPUT_ADAPTER_MASK) == to.number();
}

std::vector<const Adapter*> AdaptersOf(const Router& router, AdapterType type)
{
    std::vector<const Adapter*> found;
    for (const auto& adapter : router.adapters())
        if (adapter && adapter->type() == type)
            found.push_back(adapter.get());
    return found;
}

PciFunctionSpec Function(PciAddress at, PciFunctionKind kind, std::uint16_t vendor, std::uint16_t device)
{
    PciFunctionSpec spec;
    spec.address = at;
    spec.kind = kind;
    spec.vendorId = vendor;
    spec.deviceId = device;
    return spec;
}

// A function standing for one of the router's PCIe adapters or endpoints, laid out as the bench says.
PciFunctionSpec RouterFunction(const Router& router, PciAddress at, PciFunctionKind kind, std::uint16_t vendor,
                               std::uint16_t device)
{
    PciFunctionSpec spec = Function(at, kind, vendor, device);
    const PcieFunctionLayout& layout = router.spec().pcie;
    spec.systemConfigures = true;
    spec.capabilities = layout.capabilities;
    spec.aer = layout.aer;
    spec.ptm = layout.ptm;
    // A tunnelled PCIe link: 2.5 GT/s, ASPM L1 without L0s, no L1 PM Substates.
    spec.linkSpeed = kTunnelledLinkSpeed;
    spec.aspmSupport = pci_regs::kAspmL1;
    spec.maxPayloadField = static_cast<std::uint8_t>(std::countr_zero(layout.maxPayloadSize / kSmallestPayload));
    // The switch upstream port of a router that has a PCIe upstream adapter stands for that adapter.
    const bool upstreamPort =
        kind == PciFunctionKind::UpstreamPort && !AdaptersOf(router, AdapterType::PcieUp).empty();
    if (upstreamPort && router.fabric().faultAt(router, kUpstreamLinkNative)) {
        spec.linkSpeed = kNativeLinkSpeed;
        spec.aspmSupport = pci_regs::kAspmL0sL1;
    }
    if (upstreamPort && spec.maxPayloadField == 0 && router.fabric().faultAt(router, kUpstreamPayload256))
        spec.maxPayloadField = pci_regs::kPayloadField256;
    // LTR on upstream ports, ACS on downstream ports, FPB on every bridge, each 0 after the header.
    if (kind == PciFunctionKind::UpstreamPort)
        spec.ltr = 0;
    if (kind == PciFunctionKind::DownstreamPort || kind == PciFunctionKind::RootPort)
        spec.acs = 0;
    if (kind != PciFunctionKind::Endpoint)
        spec.fpb = 0;
    return spec;
}

// A link in TBT3-Compatible Mode lets the PCIe link it carries enter L1 only
// with the USB4 sideband channel at both ends.
bool CarriesL1(const Link& link)
{
    const Router& parent = link.parent();
    const Router& child = link.child();
    const bool tbt3Mode = parent.spec().variant == RouterVariant::Tbt3 || child.spec().variant == RouterVariant::Tbt3;
    return !tbt3Mode ||
           (parent.spec().sideband == SidebandChannel::Usb4 && child.spec().sideband == SidebandChannel::Usb4);
}

PciAddress At(unsigned bus, unsigned device)
{
    return PciAddress{0, bus, device, 0};
}

// The vendor ID a router's PCI functions carry.
std::uint16_t VendorOf(const Router& router)
{
    return router.fabric().fault(kForeignIds) ? model::kForeignVendorId : router.spec().vendorId;
}

} // namespace

PcieTunnels::PcieTunnels(const std::vector<const Router*>& routers, const std::vector<const Link*>& links,
                         PciTree& tree)
    : m_Links(links), m_Tree(tree)
{
    const Router& host = *routers.front();
    if (AdaptersOf(host, AdapterType::PcieDown).empty())
        return;
    std::vector<PciFunctionSpec> specs;
    if (host.spec().pcie.rootPorts) {
        const std::uint16_t vendor = VendorOf(host);
        placeTunnelPorts(
            host,
            [&](unsigned n) {
                return RouterFunction(host,
                                      PciAddress{0, 0, model::kPcieRootPortDevice + n / kRootPortsPerDevice,
                                                 n % kRootPortsPerDevice},
                                      PciFunctionKind::RootPort, vendor, host.spec().pcie.rootPortDevice);
            },
            specs);
    } else {
        PciFunctionSpec rootPort =
            Function(At(0, model::kPcieRootPortDevice), PciFunctionKind::RootPort, host.spec().vendorId,
                     model::kPcieRootPortId);
        rootPort.secondaryBus = 1;
        specs.push_back(rootPort);
        m_NextBus = 1;
        specs.front().subordinateBus = static_cast<std::uint8_t>(placeSwitch(host, 1, specs));
    }
    if (m_NextBus > kLastBus)
        throw std::invalid_argument("fabric: too many PCIe switches for the PCI buses");
    for (const PciFunctionSpec& spec : specs)
        m_Tree.add(spec);
    // The tunnels are fixed from here on; the tree goes with the bench, after nothing asks it more.
    m_Tree.setCarrier(this);
}

void PcieTunnels::carried(const PciAddress& port, const PcieTunnelRecord& record, Clock::time_point when) const
{
    for (const Tunnel& tunnel : m_Tunnels)
        if (tunnel.port == port && tunnel.link)
            tunnel.link->record(LinkRecordType::Pcie, *tunnel.down, when, record.bytes(), record.describe(port));
}

// One port per PCIe downstream adapter of `router`, each made by `port` from
// its number among them, with the switch its tunnel reaches placed below it.
void PcieTunnels::placeTunnelPorts(const Router& router, const std::function<PciFunctionSpec(unsigned)>& port,
                                   std::vector<PciFunctionSpec>& specs)
{
    // The n-th PCIe downstream adapter goes with the n-th downstream USB4 port.
    std::vector<const Adapter*> lanes;
    for (const auto& adapter : router.adapters())
        if (adapter && adapter->isLane() && adapter->lane() == 0 && adapter->number() != router.upstreamAdapter())
            lanes.push_back(adapter.get());
    const std::vector<const Adapter*> downs = AdaptersOf(router, AdapterType::PcieDown);
    for (std::size_t n = 0; n < downs.size(); ++n) {
        const std::size_t at = specs.size();
        specs.push_back(port(static_cast<unsigned>(n)));
        Tunnel tunnel{downs[n], nullptr, nullptr, specs[at].address};
        for (const Link* link : m_Links)
            if (n < lanes.size() && &link->downstream() == lanes[n])
                tunnel.link = link;
        if (tunnel.link) {
            const std::vector<const Adapter*> ups = AdaptersOf(tunnel.link->child(), AdapterType::PcieUp);
            tunnel.up = ups.empty() ? nullptr : ups.front();
        }
        specs[at].linkUp = false;
        const unsigned secondary = ++m_NextBus;
        if (secondary > kLastBus)
            throw std::invalid_argument("fabric: too many PCIe switches for the PCI buses");
        specs[at].secondaryBus = static_cast<std::uint8_t>(secondary);
        if (tunnel.up)
            placeSwitch(tunnel.link->child(), secondary, specs);
        specs[at].subordinateBus = static_cast<std::uint8_t>(m_NextBus);
        m_Tunnels.push_back(tunnel);
    }
}

// The switch's upstream port at `bus`, its internal bus behind it, one
// downstream port per PCIe downstream adapter and per endpoint on it.
unsigned PcieTunnels::placeSwitch(const Router& router, unsigned bus, std::vector<PciFunctionSpec>& specs)
{
    // One switch, one device ID, as its VIF declares it.
    const std::uint16_t vendor = VendorOf(router);
    const std::uint16_t device =
        router.spec().pcie.switchDevice != 0 ? router.spec().pcie.switchDevice : router.productId();
    const unsigned internal = bus + 1;
    if (internal > kLastBus)
        throw std::invalid_argument("fabric: too many PCIe switches for the PCI buses");
    const std::size_t upstream = specs.size();
    specs.push_back(RouterFunction(router, At(bus, 0), PciFunctionKind::UpstreamPort, vendor, device));
    specs.back().secondaryBus = static_cast<std::uint8_t>(internal);
    m_NextBus = internal;
    const unsigned downs = static_cast<unsigned>(AdaptersOf(router, AdapterType::PcieDown).size());
    placeTunnelPorts(
        router,
        [&](unsigned n) {
            return RouterFunction(router, At(internal, 1 + n), PciFunctionKind::DownstreamPort, vendor, device);
        },
        specs);
    unsigned slot = 1 + downs;
    for (const PcieEndpointSpec& endpoint : router.spec().pcieEndpoints) {
        const unsigned secondary = ++m_NextBus;
        PciFunctionSpec port = RouterFunction(router, At(internal, slot++), PciFunctionKind::DownstreamPort, vendor, device);
        port.secondaryBus = port.subordinateBus = static_cast<std::uint8_t>(secondary);
        specs.push_back(port);
        PciFunctionSpec function =
            RouterFunction(router, At(secondary, 0), PciFunctionKind::Endpoint,
                           vendor == router.spec().vendorId ? endpoint.vendorId : vendor, endpoint.deviceId);
        function.classCode = endpoint.classCode;
        specs.push_back(function);
    }
    if (m_NextBus > kLastBus || slot > 32)
        throw std::invalid_argument("fabric: too many PCIe switches for the PCI buses");
    specs[upstream].subordinateBus = static_cast<std::uint8_t>(m_NextBus);
    return m_NextBus;
}

bool PcieTunnels::tunnelUp(const Tunnel& tunnel, Clock::time_point now) const
{
    if (!tunnel.link || !tunnel.up || !tunnel.link->connected() || !tunnel.link->up(now))
        return false;
    const Router& child = tunnel.link->child();
    if (child.fabric().fault(kLtssmStuck) || !child.pcieTunnelingOn())
        return false;
    const Adapter& parentLane = tunnel.link->downstream();
    const Adapter& childLane = tunnel.link->upstream();
    return PathEnabled(*tunnel.down) && PathEnabled(*tunnel.up) && Hop(*tunnel.down, parentLane, now) &&
           Hop(parentLane, *tunnel.down, now) && Hop(*tunnel.up, childLane, now) && Hop(childLane, *tunnel.up, now);
}

void PcieTunnels::follow(Clock::time_point now)
{
    for (Tunnel& tunnel : m_Tunnels) {
        const bool up = tunnelUp(tunnel, now);
        if (tunnel.link)
            m_Tree.allowL1(tunnel.port, !tunnel.link->child().fabric().fault(kL1NeverEntered) && CarriesL1(*tunnel.link));
        if (up != tunnel.trained) {
            tunnel.trained = up;
            m_Tree.setLinkUp(tunnel.port, up);
        }
    }
}

const PcieTunnels::Tunnel* PcieTunnels::tunnelOf(const Adapter& pcie) const
{
    for (const Tunnel& tunnel : m_Tunnels)
        if (tunnel.down == &pcie || tunnel.up == &pcie)
            return &tunnel;
    return nullptr;
}

std::uint32_t PcieTunnels::ltssm(const Adapter& pcie, Clock::time_point now) const
{
    if (pcie.router().fabric().fault(kLtssmStuck))
        return PCIE_LTSSM_POLLING;
    const Tunnel* tunnel = tunnelOf(pcie);
    if (!tunnel || !tunnelUp(*tunnel, now))
        return PCIE_LTSSM_DETECT;
    // Both ends of the tunnelled link report its state as the port above it sees it.
    switch (m_Tree.linkState(tunnel->port, now)) {
    case PcieLinkState::Disabled:
        return PCIE_LTSSM_DISABLED;
    case PcieLinkState::L1:
        return PCIE_LTSSM_L1;
    case PcieLinkState::L0:
        return PCIE_LTSSM_L0;
    case PcieLinkState::Down:
        break;
    }
    return PCIE_LTSSM_DETECT;
}

bool PcieTunnels::resetAsserted(const Adapter& pcie, Clock::time_point now) const
{
    const Tunnel* tunnel = tunnelOf(pcie);
    return pcie.router().fabric().fault(kRstStuck) || !tunnel || !tunnelUp(*tunnel, now);
}

std::vector<std::uint8_t> PcieTunnels::downAdaptersAcross(const Link& link) const
{
    std::vector<std::uint8_t> found;
    for (const Tunnel& tunnel : m_Tunnels)
        if (tunnel.link == &link)
            found.push_back(tunnel.down->number());
    return found;
}

std::optional<PciAddress> PcieTunnels::portOf(const Adapter& pcieDown) const
{
    for (const Tunnel& tunnel : m_Tunnels)
        if (tunnel.down == &pcieDown)
            return tunnel.port;
    return std::nullopt;
}

} // namespace fabric
