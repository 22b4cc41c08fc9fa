#pragma once
// USB3 tunnelled through the fabric. The n-th USB3 Down adapter of a router carries USB3 to the
// router on its n-th downstream USB4 port, whose USB3 Up adapter ends the tunnel. The tunnel's
// USB 3.2 link is a USB 3 port of the host's xHCI: the host router's n-th USB3 Down adapter is
// USB 3 root port n of the xHCI the host router names; a device router's USB3 Up adapter leads
// to the USB device its spec hangs there ("usb3Device"), and a hub router's n-th USB3 Down
// adapter is port n of that internal USB 3.2 hub. The link comes up (the port's cable goes in)
// while the tunnel is set up: Path Enable on both USB3 adapters, the four path entries valid with
// their HopIDs agreeing across the USB4 link (HopID 8 at the USB3 adapters), the USB4 link up
// and USB3 tunnelling on in its device routers; it goes down when any of that ends.
//
// The USB3 adapter capability: Path Enable and Valid written by software; on a host router's
// USB3 Down adapter the bandwidth handshake with its host controller (consumed bandwidth from the
// bench, Host Controller Ack set a while after the Connection Manager Request is set and cleared
// a while after it is cleared) and the allocated bandwidth; CS_4 read-only: the link's Actual
// Link Rate (the lower of both ends' Maximum Supported Link Rates), Link Valid and Port Link State.
// The link's trainings, resets and traffic go into the trace per HopID (Usb3TunnelTrace.h): those
// of every tunnel, or, with the analyzer in a link, those of the tunnels that cross it.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "groundwork/Clock.h"

class Bench;
class FaultSwitch;
class XhciController;

namespace fabric {

class Adapter;
class ConfigSpace;
class Fabric;
class Link;
class Router;

class Usb3Tunnels
{
public:
    // Places the USB devices behind the tunnels on the host's xHCI, every cable out. Throws
    // std::invalid_argument when the xHCI the host router names is not on the bench (it must be
    // made before the fabric) or a device cannot be placed.
    Usb3Tunnels(Fabric& fabric, const std::vector<const Router*>& routers, const std::vector<const Link*>& links,
                Bench& bench);
    ~Usb3Tunnels();

    // The capability's registers of a USB3 adapter at `base`.
    static void LayOut(ConfigSpace& space, std::uint16_t base, bool hostDown);
    // Brings up or takes down the USB 3.2 link of every tunnel whose state changed.
    void follow(Clock::time_point now);
    // A capability dword (from the capability's start) as software reads it.
    std::uint32_t read(const Adapter& usb3, std::uint16_t dword, std::uint32_t stored, Clock::time_point now) const;
    void written(const Adapter& usb3, std::uint16_t dword, std::uint32_t old, Clock::time_point now);
    // The router's adapters as at power-on: their handshakes forgotten.
    void powerOn(const Router& router);
    // The Container ID of the USB 3.2 hub behind the router's USB3 Up adapter; none without one.
    std::optional<std::array<std::uint8_t, 16>> containerId(const Router& router) const;

private:
    class Tunnel;
    struct Handshake {
        std::optional<Clock::time_point> ackFrom;
        std::optional<Clock::time_point> ackUntil;
    };

    bool tunnelUp(const Tunnel& tunnel, Clock::time_point now) const;
    const Tunnel* tunnelOf(const Adapter& usb3) const;
    bool hostAcknowledges(const Adapter& usb3, Clock::time_point now) const;

    Fabric& m_Fabric;
    XhciController* m_Xhci = nullptr;
    std::vector<std::unique_ptr<Tunnel>> m_Tunnels;
    std::map<const Router*, std::array<std::uint8_t, 16>> m_ContainerIds;
    std::map<const Adapter*, Handshake> m_Handshakes;
};

} // namespace fabric
