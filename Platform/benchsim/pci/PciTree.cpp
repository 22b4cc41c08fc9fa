#include "benchsim/pci/PciTree.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <ostream>
#include <set>
#include <stdexcept>

#include "benchsim/Bench.h"
#include "benchsim/FaultSwitch.h"
#include "benchsim/hostif/HostInterface.h"
#include "benchsim/pci/PciPortFaults.h"

namespace {

const FaultSwitch kHeaderUnreadable{
    "pci_tree.header.unreadable",
    "Configuration reads past the identity dword fail on every function, so a check that reads a PCI header sees "
    "the read fail: the router structure test's searches find no switch or root port (requirement 11.1)."};
const FaultSwitch kLinkDisableIgnored{
    "pci_tree.link.disable_ignored",
    "Root and downstream ports ignore Link Disable: the bit never sets and the link below stays up, so the link "
    "disable test finds the PCIe adapter's LTSSM not Disabled."};
const FaultSwitch kRetrainStaysDown{
    "pci_tree.link.retrain_stays_down",
    "A link that Retrain Link retrains does not come back: it stays down and the functions below stop answering, so "
    "the link retrain test finds the PCIe adapter's LTSSM not in L0."};
const FaultSwitch kAnswersDuringReset{
    "pci_tree.sbr.answers_during_reset",
    "Functions below a bridge in secondary bus reset go on answering configuration requests while the reset lasts, "
    "so the hot reset test reads their IDs where it expects all ones (requirement 11.2.1)."};
const FaultSwitch kCommandKept{
    "pci_tree.sbr.command_kept",
    "A secondary bus reset leaves the Command register of the functions below as software set it, memory space and "
    "bus master still enabled, so the hot reset test's Command check fails (requirement 11.2.1)."};
const FaultSwitch kLinkStaysDownAfterReset{
    "pci_tree.sbr.link_stays_down",
    "A link below a root or downstream port does not train again when the port's secondary bus reset ends, so the "
    "functions below stop answering and the hot reset test finds the product's function gone after the reset "
    "(requirement 11.2.1)."};
const FaultSwitch kAerBadTlp{
    "pci_tree.aer.bad_tlp",
    "Every request that crosses a link below a port arrives there as a Bad TLP, which the port's AER Correctable "
    "Error Status records, so the stress traffic test's error check fails."};

constexpr std::uint32_t kLastFunction = 7;
// Deeper than any real hierarchy; ends a walk up bridges that software
// reprogrammed into a loop.
constexpr unsigned kMaxDepth = 256;

// USB4 host interface: serial bus controller, USB, programming interface 0x40.
constexpr std::uint32_t kClassUsb4HostInterface = 0x0C0340;
// Physical addresses of the host interfaces' register windows.
constexpr std::uint64_t kHostInterfaceBarBase = 0x6000000000ULL;
constexpr std::uint64_t kHostInterfaceBarSpacing = 0x100000ULL;
static_assert(kHostInterfaceBarSpacing >= hostif::kMaxWindowSize);

// The enhanced configuration access address of a register, with the
// domain above it: how the event log names a configuration register.
std::uint64_t ConfigAddress(PciAddress at, std::uint32_t offset)
{
    return (std::uint64_t{at.domain} << 32) | (at.bus << 20) | (at.device << 15) | (at.function << 12) | offset;
}

std::string Hex(std::uint32_t value, int width)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", width, value);
    return text;
}

std::string Counted(std::size_t count, const char* noun)
{
    return std::to_string(count) + ' ' + noun + (count == 1 ? "" : "s");
}

} // namespace

void PciFunctionPart::make(Bench& bench) const
{
    PciTree::Of(bench).add(spec);
}

PciTree::PciTree(Bench& bench) : BenchModel(bench, "PCI tree") {}

PciTree::~PciTree() = default;

PciTree& PciTree::Of(Bench& bench)
{
    if (PciTree* tree = bench.find<PciTree>())
        return *tree;
    return bench.add<PciTree>();
}

void PciTree::describe(std::ostream& out) const
{
    std::lock_guard lock(m_Mutex);
    std::set<std::uint32_t> domains;
    for (const auto& [at, node] : m_Nodes)
        domains.insert(at.domain);
    out << name() << ": " << Counted(m_Nodes.size(), "function") << " in " << Counted(domains.size(), "segment")
        << '\n';
    for (const auto& [at, node] : m_Nodes) {
        const PciFunction& f = *node.function;
        out << "  " << at.text() << ' ' << Hex(f.readDword(pci_regs::kVendorId) & 0xFFFF, 4) << ':'
            << Hex(f.readDword(pci_regs::kVendorId) >> 16, 4) << ' ' << PciFunctionKindName(f.kind()) << ", class "
            << Hex(f.readDword(pci_regs::kRevisionId) >> 8, 6);
        if (f.isBridge())
            out << ", buses " << Hex(f.secondaryBus(), 2) << '-' << Hex(f.subordinateBus(), 2);
        if (f.isDownstreamPort())
            out << ", link " << (node.linkUp ? "up" : "down");
        out << (node.listed ? "" : ", not listed") << '\n';
    }
}

void PciTree::add(const PciFunctionSpec& spec)
{
    std::lock_guard lock(m_Mutex);
    const PciAddress at = spec.address;
    if (m_Nodes.contains(at))
        throw std::invalid_argument("PCI function " + at.text() + " is already in the tree");
    const PciFunctionSpec made = WithPowerOnFaults(spec, [this](const FaultSwitch& fault) { return faultOn(fault); });
    Node node;
    node.function = std::make_unique<PciFunction>(made);
    node.linkUp = spec.linkUp;
    node.link.trained(Clock::now());
    m_Nodes.emplace(at, std::move(node));

    // Function 0 of a device with several functions says so.
    PciAddress first = at;
    first.function = 0;
    if (auto zero = m_Nodes.find(first); zero != m_Nodes.end()) {
        bool several = false;
        for (std::uint32_t f = 1; f <= kLastFunction; ++f) {
            PciAddress other = first;
            other.function = f;
            several = several || m_Nodes.contains(other);
        }
        zero->second.function->setMultiFunction(several);
    }
    settle();
    Node& placed = m_Nodes[at];
    placed.listed = reaches(at);
    if (placed.listed)
        placed.function->configure();
    // Functions placed before the bridge above them are seen only if they
    // answer through it.
    const PciFunction& added = *placed.function;
    if (added.isBridge()) {
        for (auto& [address, below] : m_Nodes) {
            if (address.domain == at.domain && address.bus >= added.secondaryBus()
                && address.bus <= added.subordinateBus())
                below.listed = below.listed && reaches(address);
        }
    }
}

void PciTree::addHostInterface(const HostInterfaceConfig& config)
{
    PciFunctionSpec spec;
    spec.address = config.pci;
    spec.kind = config.pci.bus == 0 ? PciFunctionKind::IntegratedEndpoint : PciFunctionKind::Endpoint;
    spec.vendorId = config.vendorId;
    spec.deviceId = config.deviceId;
    spec.classCode = kClassUsb4HostInterface;
    spec.bars.push_back(PciBar{std::bit_ceil(std::uint64_t{config.windowSize}),
                               kHostInterfaceBarBase + m_HostInterfaces * kHostInterfaceBarSpacing, true, false});
    add(spec);
    ++m_HostInterfaces;
}

void PciTree::setLinkUp(PciAddress port, bool up)
{
    std::lock_guard lock(m_Mutex);
    auto const it = m_Nodes.find(port);
    if (it == m_Nodes.end() || !it->second.function->isDownstreamPort())
        throw std::invalid_argument("PCI function " + port.text() + " is not a root or downstream port");
    if (it->second.linkUp == up)
        return;
    it->second.linkUp = up;
    const Clock::time_point now = Clock::now();
    if (up)
        it->second.link.trained(now);
    events().plug(source(), ConfigAddress(port, 0), up, "link below " + port.text() + (up ? " up" : " down"));
    logLink(it->second, it->second.link.state(*it->second.function, up, now), now, up ? "trained" : "lost");
    settle();
}

PciTree::Node& PciTree::portNode(PciAddress port)
{
    auto const it = m_Nodes.find(port);
    if (it == m_Nodes.end() || !it->second.function->isDownstreamPort())
        throw std::invalid_argument("PCI function " + port.text() + " is not a root or downstream port");
    return it->second;
}

PcieLinkState PciTree::linkState(PciAddress port, Clock::time_point now)
{
    std::lock_guard lock(m_Mutex);
    const Node& node = portNode(port);
    const PcieLinkState state = node.link.state(*node.function, node.linkUp, now);
    logLink(node, state, now, state == PcieLinkState::L1 ? "ASPM L1, link idle" : "seen");
    return state;
}

void PciTree::sendTraffic(PciAddress port, Clock::time_point from, Clock::duration length)
{
    std::lock_guard lock(m_Mutex);
    Node& node = portNode(port);
    node.link.schedule(from, length);
    events().note(source(), "traffic through the link below " + port.text() + " for " +
                                std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(length).count()) +
                                " ms");
}

void PciTree::allowL1(PciAddress port, bool allowed)
{
    std::lock_guard lock(m_Mutex);
    portNode(port).link.allowL1(allowed);
}

void PciTree::logLink(const Node& port, PcieLinkState state, Clock::time_point now, const char* why) const
{
    if (!port.link.changedTo(state))
        return;
    events().note(source(), "PCIe link below " + port.function->address().text() + " now " + PcieLinkStateName(state) +
                                " (" + why + ")");
    carry(port, {PcieTunnelRecordKind::State, state}, now);
}

void PciTree::carry(const Node& port, const PcieTunnelRecord& record, Clock::time_point now) const
{
    if (m_Carrier)
        m_Carrier->carried(port.function->address(), record, now);
}

void PciTree::setCarrier(const PcieLinkCarrier* carrier)
{
    std::lock_guard lock(m_Mutex);
    m_Carrier = carrier;
}

void PciTree::crossed(PciAddress at, Clock::time_point now) const
{
    for (unsigned depth = 0; depth < kMaxDepth; ++depth) {
        const Node* parent = parentOf(at);
        if (parent == nullptr)
            return;
        if (parent->function->isDownstreamPort() && busesLive(*parent)) {
            // A link found idle in L1 leaves it for the request.
            logLink(*parent, parent->link.state(*parent->function, parent->linkUp, now), now, "ASPM L1, link idle");
            parent->link.traffic(now);
            logLink(*parent, PcieLinkState::L0, now, "traffic");
            if (faultOn(kAerBadTlp))
                parent->function->reportCorrectableError(pci_regs::kAerCorrectableBadTlp);
        }
        at = parent->function->address();
    }
}

void PciTree::linkControlWritten(Node& port, std::uint16_t before, Clock::time_point now)
{
    const PciFunction& f = *port.function;
    const bool wasDisabled = (before & pci_regs::kExpLinkControlLinkDisable) != 0;
    if (wasDisabled != f.linkDisabled()) {
        if (!f.linkDisabled())
            port.link.trained(now);
        logLink(port, port.link.state(f, port.linkUp, now), now,
                f.linkDisabled() ? "Link Disable set" : "Link Disable cleared, trained");
    }
}

void PciTree::ptmControlWritten(const Node& node)
{
    // The link whose two ends measure time together: below a port, or above anything else.
    const Node* port = node.function->isDownstreamPort() ? &node : parentOf(node.function->address());
    if (port == nullptr || !port->function->isDownstreamPort())
        return;
    const Node* far = nullptr;
    for (const auto& [address, below] : m_Nodes)
        if (address.domain == port->function->address().domain && address.bus == port->function->secondaryBus() &&
            address.device == 0 && address.function == 0)
            far = &below;
    const bool both = far && busesLive(*port) && port->function->ptmEnabled() && far->function->ptmEnabled();
    if (port->link.ptmStarts(both)) {
        events().note(source(), "PCIe link below " + port->function->address().text() +
                                    ": PTM Requests and PTM Responses (PTM enabled at both ends)");
        carry(*port, {PcieTunnelRecordKind::Ptm, PcieLinkState::L0}, Clock::now());
    }
}

const PciTree::Node* PciTree::parentOf(PciAddress at) const
{
    for (const auto& [address, node] : m_Nodes) {
        if (address.domain == at.domain && node.function->isBridge() && node.function->secondaryBus() == at.bus)
            return &node;
    }
    return nullptr;
}

bool PciTree::reaches(PciAddress at) const
{
    if (!m_Nodes.contains(at))
        return false;
    // Up the bridges to a root bus, which has no bridge above it.
    for (unsigned depth = 0; depth < kMaxDepth; ++depth) {
        const Node* parent = parentOf(at);
        if (parent == nullptr)
            return true;
        if (!forwards(*parent))
            return false;
        at = parent->function->address();
    }
    return false;
}

bool PciTree::forwards(const Node& bridge) const
{
    if (busesLive(bridge))
        return true;
    // In reset, but otherwise up.
    const PciFunction& f = *bridge.function;
    return f.inSecondaryBusReset() && faultOn(kAnswersDuringReset) &&
           (!f.isDownstreamPort() || (bridge.linkUp && !f.linkDisabled() && !bridge.link.downUntilTrained()));
}

bool PciTree::answers(PciAddress at) const
{
    std::lock_guard lock(m_Mutex);
    return reaches(at);
}

bool PciTree::busesLive(const Node& bridge) const
{
    const PciFunction& f = *bridge.function;
    if (f.inSecondaryBusReset())
        return false;
    return !f.isDownstreamPort() || (bridge.linkUp && !f.linkDisabled() && !bridge.link.downUntilTrained());
}

void PciTree::resetBelow(const Node& node)
{
    const PciFunction& bridge = *node.function;
    const PciAddress top = bridge.address();
    const std::uint32_t first = bridge.secondaryBus();
    const std::uint32_t last = bridge.subordinateBus();
    const bool secondaryBusReset = bridge.inSecondaryBusReset();
    // The far side of the link went away: what comes back is new to the operating system.
    const bool gone = !node.linkUp;
    bool any = false;
    for (auto& [address, below] : m_Nodes) {
        if (address.domain == top.domain && address.bus >= first && address.bus <= last && address != top) {
            below.function->reset(secondaryBusReset && faultOn(kCommandKept));
            below.gone = below.gone || gone;
            any = true;
        }
    }
    if (any)
        events().reset(source(), ConfigAddress(top, 0), true, "functions below " + top.text() + " reset");
    // A switch treats its upstream link going down as a reset and sends a hot reset down each of
    // its downstream ports: each trained link below goes down and, not held there, trains again.
    const Clock::time_point now = Clock::now();
    for (const auto& [address, below] : m_Nodes) {
        if (address.domain != top.domain || address.bus < first || address.bus > last || address == top ||
            !below.function->isDownstreamPort() || !below.linkUp || below.link.downUntilTrained())
            continue;
        logLink(below, PcieLinkState::Down, now, "hot reset from above");
        below.link.trained(now);
        logLink(below, below.link.state(*below.function, below.linkUp, now), now, "trained after the hot reset");
    }
}

void PciTree::settle()
{
    // A reset below may take further bridges down; repeat until nothing moves.
    for (bool moved = true; moved;) {
        moved = false;
        for (auto& [address, node] : m_Nodes) {
            PciFunction& f = *node.function;
            if (!f.isBridge())
                continue;
            const bool live = busesLive(node);
            f.setLinkActive(live);
            if (live == node.secondaryLive)
                continue;
            node.secondaryLive = live;
            if (!live)
                resetBelow(node);
            moved = true;
        }
    }
}

std::vector<PciAddress> PciTree::rescan()
{
    std::lock_guard lock(m_Mutex);
    std::vector<PciAddress> found;
    const Clock::time_point now = Clock::now();
    for (auto& [address, node] : m_Nodes) {
        const bool known = node.listed && !node.gone;
        node.listed = reaches(address);
        // The operating system sets up what it finds anew; what it knew keeps what software left in it.
        if (node.listed && !known) {
            node.function->configure();
            node.gone = false;
        }
        if (node.listed) {
            found.push_back(address);
            crossed(address, now);
        }
    }
    events().note(source(), "rescan: " + std::to_string(found.size()) + " functions listed");
    return found;
}

std::vector<PciAddress> PciTree::listed() const
{
    std::lock_guard lock(m_Mutex);
    std::vector<PciAddress> found;
    for (const auto& [address, node] : m_Nodes)
        if (node.listed)
            found.push_back(address);
    return found;
}

std::optional<PciFunction> PciTree::function(PciAddress at) const
{
    std::lock_guard lock(m_Mutex);
    auto const it = m_Nodes.find(at);
    if (it == m_Nodes.end())
        return std::nullopt;
    return *it->second.function;
}

void PciTree::refuse(const char* what, PciAddress at, std::uint32_t offset, const char* why) const
{
    events().refused(source(), std::string(what) + " of " + at.text() + " at 0x" + Hex(offset, 3) + ": " + why);
}

bool PciTree::read(PciAddress at, std::uint32_t offset, std::uint8_t* buffer, std::uint32_t length) const
{
    std::lock_guard lock(m_Mutex);
    auto const it = m_Nodes.find(at);
    if (it == m_Nodes.end() || !it->second.listed) {
        refuse("configuration read", at, offset, "no such function listed");
        return false;
    }
    if (std::uint64_t{offset} + length > it->second.function->spaceSize()) {
        refuse("configuration read", at, offset, "past the function's configuration space");
        return false;
    }
    if (!reaches(at)) {
        std::fill_n(buffer, length, std::uint8_t{0xFF});
        return true;
    }
    if (offset + length > pci_regs::kDeviceId + 2 && faultOn(kHeaderUnreadable)) {
        refuse("configuration read", at, offset, "aborted (pci_tree.header.unreadable)");
        return false;
    }
    crossed(at, Clock::now());
    return it->second.function->read(offset, buffer, length);
}

bool PciTree::write(PciAddress at, std::uint32_t offset, std::uint32_t value)
{
    std::lock_guard lock(m_Mutex);
    auto const it = m_Nodes.find(at);
    if (it == m_Nodes.end() || !it->second.listed) {
        refuse("configuration write", at, offset, "no such function listed");
        return false;
    }
    if (offset % 4 != 0 || std::uint64_t{offset} + 4 > it->second.function->spaceSize()) {
        refuse("configuration write", at, offset, "not a dword of the function's configuration space");
        return false;
    }
    events().registerWrite(source(), ConfigAddress(at, offset), value, 0xFFFFFFFF);
    if (!reaches(at))
        return true;
    const Clock::time_point now = Clock::now();
    crossed(at, now);
    Node& node = it->second;
    PciFunction& f = *node.function;
    const std::optional<std::uint32_t> express = f.expressCapability();
    const bool linkControl = express && offset == *express + pci_regs::kExpLinkControl && f.isDownstreamPort();
    const std::uint16_t before = f.linkControl();
    const bool wasInReset = f.inSecondaryBusReset();
    if (linkControl && faultOn(kLinkDisableIgnored))
        value &= ~std::uint32_t{pci_regs::kExpLinkControlLinkDisable};
    f.writeDword(offset, value);
    // The end of a secondary bus reset: the link below trains again.
    if (wasInReset && !f.inSecondaryBusReset() && f.isDownstreamPort() && faultOn(kLinkStaysDownAfterReset)) {
        node.link.failedToTrain();
        logLink(node, node.link.state(f, node.linkUp, now), now, "not trained after the secondary bus reset");
    }
    if (linkControl) {
        linkControlWritten(node, before, now);
        if ((value & pci_regs::kExpLinkControlRetrainLink) != 0 && node.linkUp && !f.linkDisabled()) {
            events().note(source(), "PCIe link below " + at.text() + " retrained (Retrain Link)");
            carry(node, {PcieTunnelRecordKind::Retrain, PcieLinkState::L0}, now);
            if (faultOn(kRetrainStaysDown))
                node.link.failedToTrain();
            else
                node.link.trained(now);
            logLink(node, node.link.state(f, node.linkUp, now), now, "after Retrain Link");
        }
    }
    settle();
    if (f.ptmCapability() && offset == *f.ptmCapability() + pci_regs::kPtmControl)
        ptmControlWritten(node);
    return true;
}
