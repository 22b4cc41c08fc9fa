#include "benchsim/pci/PciTree.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr std::uint8_t kLastFunction = 7;
// Deeper than any real hierarchy; ends a walk up bridges that software
// reprogrammed into a loop.
constexpr unsigned kMaxDepth = 256;

} // namespace

PciFunction& PciTree::add(PciFunctionSpec const& spec)
{
    PciAddress const at = spec.address;
    if (m_Nodes.contains(at))
        throw std::invalid_argument("PCI function " + at.text() + " is already in the tree");
    Node node;
    node.function = std::make_unique<PciFunction>(spec);
    PciFunction& added = *node.function;
    m_Nodes.emplace(at, std::move(node));

    // Function 0 of a device with several functions says so.
    PciAddress first = at;
    first.function = 0;
    if (PciFunction* zero = find(first)) {
        bool several = false;
        for (std::uint8_t f = 1; f <= kLastFunction; ++f) {
            PciAddress other = first;
            other.function = f;
            several = several || m_Nodes.contains(other);
        }
        zero->setMultiFunction(several);
    }
    settle();
    return added;
}

PciFunction* PciTree::find(PciAddress at)
{
    auto const it = m_Nodes.find(at);
    return it == m_Nodes.end() ? nullptr : it->second.function.get();
}

PciFunction const* PciTree::find(PciAddress at) const
{
    auto const it = m_Nodes.find(at);
    return it == m_Nodes.end() ? nullptr : it->second.function.get();
}

void PciTree::setLinkUp(PciAddress port, bool up)
{
    auto const it = m_Nodes.find(port);
    if (it == m_Nodes.end() || !it->second.function->isDownstreamPort())
        throw std::invalid_argument("PCI function " + port.text() + " is not a root or downstream port");
    it->second.linkUp = up;
    settle();
}

PciTree::Node const* PciTree::parentOf(PciAddress at) const
{
    for (auto const& [address, node] : m_Nodes) {
        if (address.segment == at.segment && node.function->isBridge() && node.function->secondaryBus() == at.bus)
            return &node;
    }
    return nullptr;
}

bool PciTree::answers(PciAddress at) const
{
    if (!m_Nodes.contains(at))
        return false;
    // Up the bridges to a root bus, which has no bridge above it.
    for (unsigned depth = 0; depth < kMaxDepth; ++depth) {
        Node const* parent = parentOf(at);
        if (parent == nullptr)
            return true;
        if (!busesLive(*parent))
            return false;
        at = parent->function->address();
    }
    return false;
}

bool PciTree::busesLive(Node const& bridge) const
{
    PciFunction const& f = *bridge.function;
    if (f.inSecondaryBusReset())
        return false;
    return !f.isDownstreamPort() || (bridge.linkUp && !f.linkDisabled());
}

void PciTree::resetBelow(PciFunction const& bridge)
{
    PciAddress const top = bridge.address();
    std::uint8_t const first = bridge.secondaryBus();
    std::uint8_t const last = bridge.subordinateBus();
    for (auto& [address, node] : m_Nodes) {
        if (address.segment == top.segment && address.bus >= first && address.bus <= last && address != top)
            node.function->reset();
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
            bool const live = busesLive(node);
            f.setLinkActive(live);
            if (live == node.secondaryLive)
                continue;
            node.secondaryLive = live;
            if (!live)
                resetBelow(f);
            moved = true;
        }
    }
}

std::vector<PciAddress> const& PciTree::rescan()
{
    m_Listed.clear();
    for (auto& [address, node] : m_Nodes) {
        node.listed = answers(address);
        if (node.listed)
            m_Listed.push_back(address);
    }
    return m_Listed;
}

bool PciTree::read(PciAddress at, std::uint32_t offset, std::uint8_t* buffer, std::uint32_t length) const
{
    auto const it = m_Nodes.find(at);
    if (it == m_Nodes.end() || !it->second.listed || std::uint64_t{offset} + length > it->second.function->spaceSize())
        return false;
    if (!answers(at)) {
        std::fill_n(buffer, length, std::uint8_t{0xFF});
        return true;
    }
    return it->second.function->read(offset, buffer, length);
}

bool PciTree::write(PciAddress at, std::uint32_t offset, std::uint32_t value)
{
    auto const it = m_Nodes.find(at);
    if (it == m_Nodes.end() || !it->second.listed || offset % 4 != 0
        || std::uint64_t{offset} + 4 > it->second.function->spaceSize())
        return false;
    if (!answers(at))
        return true;
    it->second.function->writeDword(offset, value);
    settle();
    return true;
}
