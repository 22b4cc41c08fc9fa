#pragma once
// One half of a USB hub: the USB 2 hub (with its transaction translator) or
// the Enhanced SuperSpeed hub of a USB 3 hub. Its downstream ports follow the
// hub class definitions: port power, connection, reset and link changes with
// their change bits, completing on the bench clock.
#include "benchsim/xhci/UsbDevice.h"
#include "groundwork/Clock.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class UsbLinkTunnel;

struct UsbHubShape {
    std::uint8_t ports = 4;
    bool multipleTT = false;
    // Bit n set: the device on port n is soldered on (DeviceRemovable in the hub descriptor).
    std::uint16_t embeddedPorts = 0;
    UsbIdentity identity;
    // None: the hub's BOS has no Container ID capability.
    std::optional<std::array<std::uint8_t, 16>> containerId;
};

class UsbHub : public UsbDevice {
public:
    // speed: high or full for the USB 2 half, a SuperSpeed speed for the other.
    UsbHub(UsbEnvironment& environment, std::string name, UsbSpeed speed, const UsbHubShape& shape);

    static UsbDescriptorSet Descriptors(UsbSpeed speed, const UsbHubShape& shape);

    UsbHub* asHub() override { return this; }
    bool faultTarget() const override { return false; }
    void describe(std::ostream& out, const std::string& indent) const override;
    bool superSpeed() const { return usb_speeds::IsSuperSpeed(speed()); }
    std::uint8_t portCount() const { return static_cast<std::uint8_t>(m_Ports.size()); }

    void attach(std::uint8_t port, UsbDevice* device);
    // The device on a port, whatever the port's state; null for none.
    UsbDevice* attached(std::uint8_t port) const;
    // Replaces one attached device by another (a connect change on its port).
    bool reattach(UsbDevice& from, UsbDevice& to);
    // The device a packet on this port reaches now: powered, enabled, not
    // suspended or in reset, an idle link in U2 woken by the packet. Null otherwise.
    UsbDevice* reachable(std::uint8_t port);
    // A port of an Enhanced SuperSpeed hub whose link a USB4 tunnel carries: the tunnel it reports
    // to, and its state as the port's cable (a port starts with its cable in).
    void setTunnel(std::uint8_t port, UsbLinkTunnel* tunnel);
    UsbLinkTunnel* tunnel(std::uint8_t port) const;
    void setCable(std::uint8_t port, bool in);
    // The port's link state as its ends see it (a reset in progress included); nothing while no
    // link is trained.
    std::optional<std::uint8_t> trainedLinkState(std::uint8_t port);
    // Whether packets with route strings pass this hub (an Enhanced SuperSpeed
    // hub routes only after SET_HUB_DEPTH), and the route nibble it reads.
    bool routes() const;
    std::uint8_t hubDepth() const { return m_HubDepth; }

    void busReset() override;
    void powerLost() override;
    usb_wire::Reply transfer(std::uint8_t endpointAddress, std::span<const std::uint8_t> outData,
                             std::size_t inLength) override;

protected:
    usb_wire::Reply classRequest(const usb_wire::Setup& setup, std::span<const std::uint8_t> outData) override;

private:
    struct Port {
        UsbDevice* device = nullptr;
        bool powered = false;
        bool connected = false;
        bool enabled = false;
        bool suspended = false;
        bool l1 = false;
        bool test = false;
        bool indicator = false;
        std::uint8_t link = 5; // Enhanced SuperSpeed link state (RxDetect)
        std::uint16_t change = 0;
        std::optional<Clock::time_point> resetDone;
        bool warmReset = false;
        std::optional<Clock::time_point> linkDone;
        std::uint8_t pendingLink = 0;
        std::uint8_t u1Timeout = 0;
        std::uint8_t u2Timeout = 0;
        bool forceLinkPmAccept = false;
        // The link's USB4 tunnel and cable; since when the link has been idle; the link state a
        // warm reset was requested in.
        UsbLinkTunnel* tunnel = nullptr;
        bool cableIn = true;
        Clock::time_point idleSince{};
        std::uint8_t resetFrom = 0;
    };

    Port* port(std::uint16_t number);
    // Completes resets and link changes whose time has come.
    void settle(Port& port);
    void settleAll();
    void connect(Port& port);
    // The link trained at its connection: the U2 timer starts, the tunnel hears of it.
    void linkTrained(Port& port);
    void disconnect(Port& port);
    std::uint32_t portStatus(const Port& port) const;
    std::uint32_t extendedStatus(const Port& port) const;
    usb_wire::Reply portFeature(const usb_wire::Setup& setup, bool set);
    usb_wire::Reply setLinkState(Port& port, std::uint8_t state);

    std::vector<Port> m_Ports;
    std::uint16_t m_EmbeddedPorts = 0;
    std::uint8_t m_HubDepth = 0;
    bool m_HubDepthSet = false;
};
