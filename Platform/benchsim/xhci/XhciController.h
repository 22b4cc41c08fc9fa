#pragma once
// The xHCI controller behind the xHCI compliance driver: its capability,
// operational and runtime registers, its root ports (a USB 2 range and a
// USB 3 range, paired connector by connector) and, at the level the driver
// works, its commands (slots, addresses, contexts, endpoints) and transfers
// with their completion codes. The USB devices and hubs on its connectors
// answer the packets a slot's route reaches.
//
// Supported Protocol capabilities: the USB 2 one has minor revision 0; the
// USB 3 one names its revision as 0 (3.0), 1 (3.1) or 2 (3.2) in its minor
// revision byte, which is how the test services read it (the xHCI definition
// writes 3.1 as 0x10).
#include "benchsim/BenchBuilder.h"
#include "benchsim/BenchModel.h"
#include "benchsim/pci/PciAddress.h"
#include "benchsim/xhci/UsbDeviceSpec.h"
#include "benchsim/xhci/UsbEnvironment.h"
#include "benchsim/xhci/UsbWire.h"
#include "benchsim/xhci/XhciRootPort.h"
#include "benchsim/xhci/XhciSeam.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct XhciControllerConfig {
    std::string name; // empty: "xhci " and its PCI address
    PciAddress pci{0, 0, 0x14, 0};
    std::uint16_t vendorId = 0x8086;
    std::uint16_t deviceId = 0x9A13;
    std::uint8_t revision = 1;
    std::uint16_t interfaceVersion = 0x0110;
    std::uint8_t maxSlots = 64;
    std::uint8_t usb2Ports = 4;
    std::uint8_t usb3Ports = 4;
    std::uint8_t usb3Minor = 1; // 3.1
    bool usb2Lpm = true;
    // Bench time of a port reset (root and hub ports) and of a link state change.
    std::uint32_t resetMs = 10;
    std::uint32_t linkMs = 2;
    // Devices by connector (spec.port, from 1).
    std::vector<UsbDeviceSpec> devices;
};

class UsbLinkTunnel;

// A USB 3 port whose link a USB4 tunnel carries (fabric/Usb3Tunnels.h): a USB 3 root port, or a
// port of a hub placed behind another such port.
struct UsbTunnelledPort {
    // The controller's port number; 0 for a hub's port.
    std::uint8_t rootPort = 0;
    UsbHub* hub = nullptr;
    std::uint8_t hubPort = 0;
};

// The builder's part that makes one, with its PCI function.
struct XhciControllerPart : BenchPart {
    XhciControllerConfig config;
    explicit XhciControllerPart(XhciControllerConfig c) : config(std::move(c)) {}
    void make(Bench& bench) const override;
};

class XhciController : public BenchModel, public UsbEnvironment {
public:
    // Throws std::invalid_argument for a configuration or a device placement it cannot take.
    XhciController(Bench& bench, const XhciControllerConfig& config);
    ~XhciController() override;

    void describe(std::ostream& out) const override;
    const XhciControllerConfig& config() const noexcept { return m_Config; }
    BenchXhciIdentity identity() const;

    // Registers by space and byte offset; false for an offset outside the space or not on a dword.
    bool readRegister(std::uint32_t space, std::uint32_t offset, std::uint32_t& value);
    bool writeRegister(std::uint32_t space, std::uint32_t offset, std::uint32_t value);
    bool configSpace(std::uint32_t offset, std::uint32_t length, std::uint8_t* data, bool read);

    // Commands. A slot ID of 0 means none was free.
    bool reset();
    std::uint8_t enableSlot();
    bool disableSlot(std::uint8_t slotId);
    bool addressDevice(std::uint8_t slotId, const BenchXhciSlot& slot, bool blockSetAddress, std::uint8_t& address);
    bool evaluateContext(std::uint8_t slotId, std::uint16_t maxPacketSize0);
    bool configureHub(std::uint8_t slotId, std::uint8_t ports, bool multipleTT);
    bool resetDevice(std::uint8_t slotId);
    // Endpoint handles; 0 when refused.
    std::uint32_t openEndpoint(std::uint8_t slotId, const BenchXhciEndpoint& endpoint);
    bool closeEndpoint(std::uint32_t handle);
    bool resetEndpoint(std::uint8_t slotId, std::uint8_t address, bool keepState);
    bool endpointState(std::uint32_t handle, std::uint8_t& state);
    // Transfers.
    BenchXhciCompletion control(std::uint32_t handle, const BenchXhciSetup& setup, std::uint8_t* data,
                                std::uint32_t length);
    BenchXhciCompletion transfer(std::uint32_t handle, std::uint8_t* data, std::uint32_t length);
    bool takeNotification(BenchXhciNotification& notification);
    // The operator pressed the wake button of every suspended device: each
    // that wakes its root port also sends a function wake notification.
    void remoteWake();

    // What tests look at.
    std::size_t openEndpoints() const;
    std::size_t enabledSlots() const;
    UsbDevice* device(std::string_view name) const;
    std::uint8_t portCount() const { return static_cast<std::uint8_t>(m_Ports.size()); }

    // The USB 3 links of USB4 tunnels. USB 3 root port n counts from 1 among the USB 3 ports;
    // std::invalid_argument when there is none or a device sits on it.
    UsbTunnelledPort usb3RootPort(std::uint8_t n);
    // Makes the device tree of the spec (an Enhanced SuperSpeed device or hub) behind the port,
    // the port's cable out; returns its Enhanced SuperSpeed device. std::invalid_argument for a
    // USB 2 device or a port that holds one.
    UsbDevice* placeTunnelled(const UsbTunnelledPort& port, const UsbDeviceSpec& spec, const std::string& path);
    void setTunnel(const UsbTunnelledPort& port, UsbLinkTunnel* tunnel);
    // The tunnel comes up (in) or goes down.
    void setCable(const UsbTunnelledPort& port, bool in);
    // The port's link state while a link is trained.
    std::optional<std::uint8_t> trainedLinkState(const UsbTunnelledPort& port);

    // UsbEnvironment.
    void note(const char* source, std::string_view text) override;
    void refused(const char* source, std::string_view why) override;
    bool faultOn(const FaultSwitch& fault) const override;
    Clock::duration portResetTime() const override;
    Clock::duration linkChangeTime() const override;
    void reattach(UsbDevice& from, UsbDevice& to) override;
    void deviceNotification(const UsbDevice& from, std::uint32_t type, std::uint32_t value) override;

private:
    enum class SlotState : std::uint8_t { Disabled, Enabled, Default, Addressed };
    struct Slot {
        SlotState state = SlotState::Disabled;
        BenchXhciSlot context{};
        std::uint8_t address = 0;
        bool hub = false;
    };
    struct Endpoint {
        std::uint8_t slotId = 0;
        BenchXhciEndpoint setup{};
        bool halted = false;
    };
    using DevicePair = std::pair<UsbDevice*, UsbDevice*>; // USB 2 and Enhanced SuperSpeed halves

    DevicePair make(const UsbDeviceSpec& spec, const std::string& path);
    DevicePair makeKind(const UsbDeviceSpec& spec, const std::string& path);
    UsbDevice* own(std::unique_ptr<UsbDevice> device);
    Slot* slot(std::uint8_t slotId);
    // The device a packet of the slot reaches at `address`: along the route on
    // an Enhanced SuperSpeed port, anywhere below the port on a USB 2 one.
    // `crossed` (may be null) receives the tunnels of the links on the way.
    UsbDevice* route(const BenchXhciSlot& context, std::uint8_t address, std::vector<UsbLinkTunnel*>* crossed = nullptr);
    bool readCapability(std::uint32_t offset, std::uint32_t& value) const;
    bool readOperational(std::uint32_t offset, std::uint32_t& value);
    bool writeOperational(std::uint32_t offset, std::uint32_t value);
    void resetLocked();
    BenchXhciCompletion complete(std::uint8_t code, std::uint32_t bytes) const;
    // The completion of an acknowledged transfer: data copied into the buffer, short or babbling.
    BenchXhciCompletion delivered(const usb_wire::Reply& reply, bool in, std::uint8_t* data,
                                  std::uint32_t length) const;

    const XhciControllerConfig m_Config;
    const Clock::time_point m_Start;
    mutable std::mutex m_Mutex;
    std::vector<std::unique_ptr<UsbDevice>> m_Devices;
    std::vector<XhciRootPort> m_Ports;
    std::vector<Slot> m_Slots;
    std::map<std::uint32_t, Endpoint> m_Endpoints;
    std::uint32_t m_NextHandle = 1;
    std::deque<BenchXhciNotification> m_Notifications;
    std::uint32_t m_Command = 0;
    std::uint32_t m_Status = 0;
    std::map<std::uint32_t, std::uint32_t> m_Operational; // the plain read-write registers
    std::map<std::uint32_t, std::uint32_t> m_Runtime;
};
