#pragma once
// PCIe tunnelled through the fabric as the host's PCI tree sees it. The host
// router's PCIe downstream adapters are downstream ports of a switch behind a
// root port, or (as its bench file says) root ports themselves; a device router with a PCIe upstream adapter is a switch whose
// downstream ports are its PCIe downstream adapters and its endpoints. The
// n-th PCIe downstream adapter of a router carries PCIe to the router on its
// n-th downstream USB4 port. The link below such a port trains when the
// tunnel is up: Path Enable on both PCIe adapters, HopID 8 entries through
// both lane adapters in both directions, and PCIe tunnelling on in the
// device router. The PCI tree then lists the switch at its next rescan.
//
// The PCIe adapter capability's LTSSM field reads Detect until the tunnel is
// up; then the state of the PCIe link below the port (L0, L1, Disabled), as
// the PCI tree keeps it. Its RST bit reads 1 while the tunnel is down. A link whose USB4 link runs in TBT3-Compatible Mode
// enters L1 only with the USB4 sideband channel at both ends of that link.
//
// The functions of a router's switch carry the router's vendor and product
// ID (the switch's ID, as a VIF declares it) and lay out their capabilities
// as the router's "pcie" member says; their ports declare 2.5 GT/s and ASPM
// L1 only, the payload size of their router's version, LTR (upstream ports),
// ACS (downstream and root ports) and FPB (bridges), all 0 at power-on.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "benchsim/pci/PciAddress.h"
#include "benchsim/pci/PcieTunnelRecords.h"
#include "benchsim/pci/PciFunction.h"
#include "groundwork/Clock.h"

class FaultSwitch;
class PciTree;

namespace fabric {

class Adapter;
class Fabric;
class Link;
class Router;

extern const FaultSwitch kLtssmStuck;
extern const FaultSwitch kForeignIds;
extern const FaultSwitch kL1NeverEntered;
extern const FaultSwitch kTunnelingEnableClears;
extern const FaultSwitch kPathEnableKept;

class PcieTunnels : public PcieLinkCarrier
{
public:
    // Places the functions of every router's switch in the PCI tree, the
    // ports whose tunnel is down with their link down.
    PcieTunnels(const std::vector<const Router*>& routers, const std::vector<const Link*>& links, PciTree& tree);

    // Trains or drops the PCI link of every tunnel whose state changed.
    void follow(Clock::time_point now);
    // The LTSSM code a PCIe adapter's capability reports.
    std::uint32_t ltssm(const Adapter& pcie, Clock::time_point now) const;
    // RST of a PCIe adapter's capability: set while its tunnel is down.
    bool resetAsserted(const Adapter& pcie, Clock::time_point now) const;
    // The numbers of the PCIe downstream adapters whose tunnel crosses `link`.
    std::vector<std::uint8_t> downAdaptersAcross(const Link& link) const;
    // The host-side port of a router's PCIe downstream adapter.
    std::optional<PciAddress> portOf(const Adapter& pcieDown) const;
    // The tree's record of the link below a tunnel's port goes on the tunnel's USB4 link.
    void carried(const PciAddress& port, const PcieTunnelRecord& record, Clock::time_point when) const override;

private:
    struct Tunnel {
        const Adapter* down;     // PCIe downstream adapter of the parent router
        const Link* link;        // null: nothing connected on its USB4 port
        const Adapter* up;       // the child's PCIe upstream adapter, null without one
        PciAddress port;         // the downstream port that stands for `down`
        bool trained = false;
    };

    bool tunnelUp(const Tunnel& tunnel, Clock::time_point now) const;
    const Tunnel* tunnelOf(const Adapter& pcie) const;
    // Lays out the switch of `router` from `bus` on; returns the last bus it takes.
    unsigned placeSwitch(const Router& router, unsigned bus, std::vector<PciFunctionSpec>& specs);
    void placeTunnelPorts(const Router& router, const std::function<PciFunctionSpec(unsigned)>& port,
                          std::vector<PciFunctionSpec>& specs);

    const std::vector<const Link*> m_Links;
    PciTree& m_Tree;
    std::vector<Tunnel> m_Tunnels;
    unsigned m_NextBus = 0;
};

} // namespace fabric
