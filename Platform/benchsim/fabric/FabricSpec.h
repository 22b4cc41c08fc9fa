#pragma once
// What a bench says about its USB4 fabric: the host router on a host
// interface and the device routers, each hung by its link on a lane adapter
// of the router above it. The builder (BenchBuilder::hostRouter, device, ...)
// and the bench file fill these; the Fabric model is made from them.

#include <chrono>
#include <optional>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "benchsim/BenchBuilder.h"
#include "benchsim/fabric/AdapterRegisters.h"
#include "benchsim/fabric/DpEquipment.h"
#include "benchsim/fabric/Drom.h"
#include "benchsim/fabric/LaneRegisters.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/Route.h"
#include "benchsim/fabric/RouterOperationRegisters.h"
#include "benchsim/fabric/Tmu.h"
#include "benchsim/fabric/Usb3AdapterRegisters.h"
#include "benchsim/pci/PciFunction.h"
#include "benchsim/xhci/UsbDeviceSpec.h"

namespace fabric {

enum class RouterVariant : std::uint8_t {
    Usb4,
    Tbt3, // TBT3-compatible: the vendor capability with VSEC ID 6, no USB4 version
};

// What a router answers to the NVM operations: it has an NVM, it implements
// none (the status each operation gives for that), or it does not support them.
enum class NvmSupport : std::uint8_t {
    Present,
    NotImplemented,
    Unsupported,
};

// Whether a router's USB4 ports have the USB4 sideband channel, or only a
// Thunderbolt 3 one.
enum class SidebandChannel : std::uint8_t {
    Usb4,
    Tbt3,
};

// A Gen T port of a USB3 Gen T adapter: on a downstream adapter, the USB3 host controller (its
// index) and the port of it that the Gen T port stands for; an upstream adapter's names no controller.
struct GenTPortSpec {
    std::uint8_t controller = 0;
    std::uint8_t number = 0;
};

struct ProtocolAdapterSpec {
    std::uint8_t number = 0;
    regs::AdapterType type = regs::AdapterType::DpIn;
    // DP adapters: DP_LOCAL_CAP (0: the model's own for the router's version).
    std::uint32_t localCap = 0;
    // A DP IN adapter's DP source.
    DpSourceSpec source{};
    // What a DP OUT adapter has plugged in at power-on.
    DpSinkSpec sink{};
    // How long a DP OUT adapter takes to clear CMHS.
    std::chrono::microseconds cmhsTime = model::kDpCmhsTime;
    // A USB3 adapter's Maximum Supported Link Rate: 1 Gen 2x2, 0 Gen 2x1.
    std::uint8_t usb3Rate = regs::USB3_RATE_GEN2X2;
    // A host router's USB3 Down adapter: the bandwidth its host controller consumes.
    std::uint16_t consumedUpstream = 0;
    std::uint16_t consumedDownstream = 0;
    // A USB3 Gen T adapter's Gen T ports, in their order in its capability.
    std::vector<GenTPortSpec> genTPorts{};
};

// What a cable holds: nothing but wires, or a re-timer at each end. A
// Thunderbolt 3 active cable's re-timers initialise the lanes over the TBT3
// sideband whatever the routers use; a USB4 one's follow the routers.
enum class CableKind : std::uint8_t {
    Passive,
    Tbt3Active,
    Usb4Active,
};
// "passive", "tbt3Active", "usb4Active"; nothing for any other name.
std::optional<CableKind> CableKindNamed(std::string_view name);
const char* CableKindName(CableKind kind);
inline constexpr const char* kCableKindNames = "\"passive\", \"tbt3Active\" or \"usb4Active\"";

// The cable of a link: the fastest speed it carries, 0 for whatever its ports
// support, whether it carries asymmetric Gen 4 links, the delay of a
// signal through it (what time sync measures as the propagation delay), and its kind.
struct CableSpec {
    unsigned generation = 0;
    bool asymmetric = true;
    double delayNs = model::kCableDelayNs;
    CableKind kind = CableKind::Passive;
    bool active() const noexcept { return kind != CableKind::Passive; }
};

struct LinkSpec {
    unsigned generation = 3; // the fastest speed both ports support: 2, 3 or 4
    unsigned width = 2;      // lanes connected: 1 or 2
    bool bonding = true;     // the device's port can bond its two lanes
    unsigned retimers = 0;
    std::chrono::microseconds trainingTime = model::kLinkTrainingTime;
    // The device's upstream port supports only up to this speed (0: `generation`).
    unsigned deviceGeneration = 0;
    // Ports that support Gen 4 support both asymmetric widths.
    bool asymmetric = true;
    // The asymmetric width (regs::TARGET_ASYM_*, from its own view) the device's port asks for at
    // lane initialisation while its Target Asymmetric Link is symmetric: a product that wants it
    // by default, as a dock wants three lanes towards its displays.
    std::uint32_t deviceAsymmetricRequest = regs::TARGET_ASYM_SYMMETRIC;
    CableSpec cable;
    // The protocol analyzer sits in this link: its unplug-plug acts here.
    bool analyzer = false;
    // The cable is in when the bench starts; out, the device waits to be plugged.
    bool plugged = true;
};

// The low-power link states a router's USB4 ports support; CLx Protocol
// Support goes with any of them.
struct ClxSupport {
    bool cl0s = true;
    bool cl1 = true;
    bool cl2 = true;
    bool any() const noexcept { return cl0s || cl1 || cl2; }
};

// A PCIe endpoint of a device router's switch, on a downstream port of its own.
struct PcieEndpointSpec {
    std::uint16_t vendorId = 0;
    std::uint16_t deviceId = 0;
    std::uint32_t classCode = 0;
};

// A vendor-specific capability of the router configuration space, laid out
// after the TMU capability: its VSEC ID and its length in dwords, either in
// the short form (VSC, length in its header) or the extended one (VSEC,
// next pointer and length in its second dword).
struct VendorCapabilitySpec {
    bool extended = true;
    std::uint8_t id = 0;
    std::uint16_t dwords = 2;
};

// How the PCI functions that stand for a router's PCIe adapters and endpoints
// (its switch ports and endpoints) lay out their capabilities, and what its
// ports declare beyond what every router's ports declare.
struct PcieFunctionLayout {
    PciCapabilityPlaces capabilities;
    bool aer = false;
    std::optional<PciPtmSpec> ptm;
    // Max Payload Size Supported in bytes; version 1 routers support 128 only.
    std::uint32_t maxPayloadSize = 128;
    // The device ID every port of the router's switch carries; 0: the router's product ID.
    std::uint16_t switchDevice = 0;
    // Host router: its PCIe downstream adapters are root ports of the
    // platform, not the downstream ports of a switch behind one.
    bool rootPorts = false;
    std::uint16_t rootPortDevice = model::kPcieRootPortId;
};

// A register's power-on value chosen by a test: a field-table fixture shows a
// test one changed field. Adapter 0 is the router configuration space.
struct PowerOnValue {
    std::uint8_t adapter = 0;
    std::uint16_t address = 0;
    std::uint32_t value = 0;
};

struct RouterSpec {
    std::string name; // empty: "Host", or "Device" and its place in the bench
    unsigned version = 1; // USB4 version 1 or 2
    RouterVariant variant = RouterVariant::Usb4;
    unsigned usb4Ports = 2; // lane adapter pairs from adapter 1: (1, 2), (3, 4), ...
    // Device routers: the lane 0 adapter their upstream link arrives on.
    std::uint8_t upstreamAdapter = 1;
    // Host router: its host interface adapter; 0 places it after the lane adapters.
    std::uint8_t hostInterfaceAdapter = 0;
    std::uint16_t vendorId = model::kVendorId;
    std::uint16_t productId = 0; // 0: the model's own for the router's role
    bool tbt3NotSupported = false; // ROUTER_CS_6 TNS
    // A USB4 router that also works with Thunderbolt 3 routers: Vendor Specific
    // Capability 1 (bit-banging access to its SPI flash, which holds its DROM in
    // the TBT3 form) and the vendor capability with VSEC ID 6.
    bool tbt3Compatible = false;
    bool sharedBuffering = true;   // its lane adapters' ADP_CS_3 Shared Buffering Capable
    // A version 2 router's lane adapters count bytes and lock the count (ADP_CS_1 BCS and LBS); false: neither.
    bool byteCounting = true;
    SidebandChannel sideband = SidebandChannel::Usb4;
    // How long after their configuring writes Router Ready and Configuration Ready set.
    std::chrono::microseconds routerReadyTime = model::kRouterReadyTime;
    // How long it takes to pass a control packet on from one adapter to another.
    std::chrono::nanoseconds forwardingTime{0};
    // How long it takes to pass a tunnelled packet on; every other packet that one adapter takes
    // in waits the spread longer.
    std::chrono::nanoseconds tunnelledForwardingTime = model::kTunnelledForwardingTime;
    std::chrono::nanoseconds tunnelledForwardingSpread{0};
    std::chrono::microseconds configurationReadyTime = model::kConfigurationReadyTime;
    std::vector<ProtocolAdapterSpec> adapters;
    std::vector<VendorCapabilitySpec> vendorCapabilities;
    // The logical layer errors its lane adapters report (LANE_ADP_CS_2 bits 6:0): only these are
    // recorded, and only their enable bits are writable.
    std::uint32_t laneErrors = 0;
    // Lane 0 adapters whose Lock bit is set at power-on.
    std::vector<std::uint8_t> lockedAdapters;
    DromSpec drom; // empty: the model's own (Drom.h)
    NvmSupport nvm = NvmSupport::Present;
    // Router operations it does not implement, answered with Operation Not Supported (tests only: Get and
    // Set Capabilities, say, are optional).
    std::vector<regs::RouterOpcode> unsupportedOperations;
    ClxSupport clx;
    // The states (their LANE_ADP_CS_1 enable bits) whose entry requests its lane adapters refuse
    // with CL_NACK even while enabled.
    std::uint32_t clxRefused = 0;
    TmuSupport tmu;
    std::vector<PcieEndpointSpec> pcieEndpoints;
    PcieFunctionLayout pcie;
    // Max Input HopID and Max Output HopID of its lane adapters; 0: the model's own. Below 8 no path fits: a
    // bench file asks 8 or more, a test may draw such a router.
    std::uint16_t laneMaxInputHopId = 0;
    std::uint16_t laneMaxOutputHopId = 0;
    // Host router: the xHCI controller (its PCI address) whose USB 3 root ports are its USB3 Down
    // adapters' links, the n-th adapter root port n; empty: no USB3 link is modelled behind them.
    std::string xhci;
    // The USB device behind the router's USB3 Up adapter: a hub router's internal USB 3.2 hub,
    // whose port k is the link of its k-th USB3 Down adapter.
    std::optional<UsbDeviceSpec> usb3Device;
    // The router the product under test is: the faults that name the router under test act on it.
    // No router marked: the first device router (the host when there is none).
    bool underTest = false;
    // Registers whose power-on value a test chooses, over the model's (tests only).
    std::vector<PowerOnValue> powerOnValues;
};

struct DeviceSpec {
    Route route; // its parent is route.parent(), its link on that router's adapter route.level(depth)
    RouterSpec router;
    LinkSpec link;
};

struct FabricSpec {
    // The host interface's instance ("0000:00:0d.2", "platform 3"); empty: the
    // last host interface made before the fabric.
    std::string hostInterface;
    RouterSpec hostRouter;
    std::vector<DeviceSpec> devices;
    // Routers, each with a name, that the operator puts in a device router's place ("replace").
    std::vector<RouterSpec> spares;
};

// Whether a spare can take the router's place: the same USB4 ports, upstream adapter and adapters.
bool SameAdapters(const RouterSpec& router, const RouterSpec& spare);

// The devices of a spec, every parent before its children, whatever the order given.
std::vector<const DeviceSpec*> ParentsFirst(const FabricSpec& spec);
// Checks a spec and says what is wrong with it; empty when it is sound.
std::string Validate(const FabricSpec& spec);

struct FabricPart : BenchPart {
    FabricSpec spec;
    explicit FabricPart(FabricSpec s) : spec(std::move(s)) {}
    void make(Bench& bench) const override;
};

} // namespace fabric
