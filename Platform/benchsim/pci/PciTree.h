#pragma once
// The bench's PCI configuration space: functions in several segments, the
// bridges and links between their buses, and the operating system's list of
// functions, which changes only when the bus is rescanned. A function behind
// a link that is down reads all ones until the next rescan drops it; one that
// appears behind a link coming up is listed from the next rescan on.

#include "benchsim/pci/PciFunction.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class PciTree
{
public:
    // Adds a function, unlisted until the next rescan. Throws
    // std::invalid_argument when the address is taken or the spec is bad.
    PciFunction& add(PciFunctionSpec const& spec);
    PciFunction* find(PciAddress at);
    PciFunction const* find(PciAddress at) const;

    // Whether something trained on the far side of a root or downstream
    // port's link; ports start with their link up.
    void setLinkUp(PciAddress port, bool up);

    // The operating system's rescan: every function that answers now is
    // listed, in address order, and every other one is dropped.
    std::vector<PciAddress> const& rescan();
    std::vector<PciAddress> const& listed() const { return m_Listed; }

    // Configuration access as the operating system makes it. False for a
    // function not in its list or bytes past the function's space; a listed
    // function that no longer answers reads all ones and drops writes.
    bool read(PciAddress at, std::uint32_t offset, std::uint8_t* buffer, std::uint32_t length) const;
    bool write(PciAddress at, std::uint32_t offset, std::uint32_t value);

    // Whether a configuration request reaches the function now.
    bool answers(PciAddress at) const;

private:
    struct Node
    {
        std::unique_ptr<PciFunction> function;
        bool linkUp = true;        // ports: the far side trained
        bool secondaryLive = true; // bridges: the buses below neither down nor in reset
        bool listed = false;
    };

    Node const* parentOf(PciAddress at) const;
    bool busesLive(Node const& bridge) const;
    void resetBelow(PciFunction const& bridge);
    // Follows link and reset state after a change; a bridge whose buses go
    // down resets every function below it.
    void settle();

    std::map<PciAddress, Node> m_Nodes;
    std::vector<PciAddress> m_Listed;
};
