#pragma once
// Builds benches in tests the way the kernel's thunderbolt KUnit tests build
// their topologies: small calls chained, with a drawing above each test.
//
//   // [Host] host interface 0000:00:0d.2, 12 rings
//   ScopedBench bench = BenchBuilder().host().install();
//
// The bench file reader turns each section into the same calls.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "benchsim/Bench.h"

struct AnalyzerSetup;
struct HostInterfaceConfig;
struct OperatorRule;
struct PciAddress;
struct PciFunctionSpec;
struct UsbDeviceSpec;
struct XhciControllerConfig;
namespace fabric {
class Route;
struct RouterSpec;
struct LinkSpec;
struct DromSpec;
struct CableSpec;
struct ClxSupport;
struct ProtocolAdapterSpec;
struct TmuSupport;
} // namespace fabric

// One piece of a bench the builder makes, usually one model. A model's own
// builder calls add a part and refine the last one.
class BenchPart
{
public:
    virtual ~BenchPart() = default;
    virtual void make(Bench& bench) const = 0;
};

class BenchBuilder
{
public:
    BenchBuilder();
    ~BenchBuilder();
    BenchBuilder(BenchBuilder&&) noexcept;
    BenchBuilder& operator=(BenchBuilder&&) noexcept;

    // The host: its host interface with the defaults of HostInterfaceConfig
    // and a host router with the defaults of fabric::RouterSpec.
    BenchBuilder& host();
    BenchBuilder& hostInterface(const HostInterfaceConfig& config);
    // An xHCI controller with the defaults of XhciControllerConfig, or the given one.
    BenchBuilder& xhci();
    BenchBuilder& xhci(const XhciControllerConfig& config);
    // A USB device (a hub with what hangs on it, a compliance test device, a
    // firmware loader) on a connector of the last xHCI controller; a
    // controller with the defaults is added first when there is none.
    BenchBuilder& usbDevice(std::uint8_t connector, UsbDeviceSpec spec);

    // The USB4 fabric (fabric/FabricSpec.h). A host router behind the last
    // host interface; routers are then counted from 0 (the host router) in
    // the order they are added.
    BenchBuilder& hostRouter();
    BenchBuilder& hostRouter(const fabric::RouterSpec& spec);
    // A device router hung by its link on lane adapter `adapter` of router `parent`.
    BenchBuilder& device(unsigned parent, unsigned adapter);
    BenchBuilder& device(unsigned parent, unsigned adapter, const fabric::RouterSpec& spec);
    BenchBuilder& device(unsigned parent, unsigned adapter, const fabric::RouterSpec& spec,
                         const fabric::LinkSpec& link);
    BenchBuilder& deviceAt(const fabric::Route& route, const fabric::RouterSpec& spec, const fabric::LinkSpec& link);
    // Refine the last router added.
    BenchBuilder& withDpIn(unsigned adapter);
    BenchBuilder& withDpOut(unsigned adapter);
    // A DP OUT adapter with the DP reference sink attached (HPD set).
    BenchBuilder& withDpSink(unsigned adapter);
    // Refines the last protocol adapter added: a DP adapter's local capability, source or sink, for one.
    BenchBuilder& adapterSpec(const std::function<void(fabric::ProtocolAdapterSpec&)>& refine);
    BenchBuilder& withPcie(unsigned adapter); // downstream on the host router, upstream on a device
    BenchBuilder& withUsb3(unsigned adapter); // the same
    BenchBuilder& withUsb3Down(unsigned adapter); // a USB3 downstream adapter on any router
    // The last protocol adapter added is a USB3 adapter of at most Gen 2x1.
    BenchBuilder& usb3SingleLane();
    // The host router's USB3 downstream adapters are the USB 3 root ports of the xHCI controller
    // at that address (made before the fabric), the n-th adapter root port n.
    BenchBuilder& usb3RootPortsOf(const PciAddress& xhci);
    // The USB device behind the last device router's USB3 upstream adapter (a hub router's
    // internal hub, whose port n its n-th USB3 downstream adapter leads to).
    BenchBuilder& usb3Device(UsbDeviceSpec spec);
    // The last router's lane adapters take HopIDs up to these (Max Input and Max Output HopID).
    BenchBuilder& laneHopIds(unsigned maxInput, unsigned maxOutput);
    BenchBuilder& withPcieDown(unsigned adapter); // a PCIe downstream adapter on any router
    // A PCIe endpoint of the last device router's PCIe switch.
    BenchBuilder& withPcieEndpoint(std::uint16_t vendorId, std::uint16_t deviceId, std::uint32_t classCode);
    BenchBuilder& version(unsigned usb4Version);
    BenchBuilder& tbt3();
    // A TBT3-compatible USB4 router (fabric::RouterSpec::tbt3Compatible).
    BenchBuilder& tbt3Compatible();
    BenchBuilder& locked(unsigned adapter);
    // Tests only: the router's register at `address` of adapter `adapter`'s configuration space
    // (0: the router configuration space) comes out of power-on as `value`, whatever the model says.
    BenchBuilder& powerOnValue(unsigned adapter, std::uint16_t address, std::uint32_t value);
    // Its DROM's content or bytes (fabric/Drom.h); without one, the model's own.
    BenchBuilder& drom(const fabric::DromSpec& spec);
    // The low-power states its USB4 ports support (all by default).
    BenchBuilder& clx(const fabric::ClxSupport& support);
    // What its TMU router capability reports (uni-directional and time sync by default).
    BenchBuilder& tmu(const fabric::TmuSupport& support);
    // Refine the last device router's link.
    BenchBuilder& link(const fabric::LinkSpec& spec);
    BenchBuilder& cable(const fabric::CableSpec& cable);
    // The protocol analyzer sits in the link: its unplug-plug acts on it.
    BenchBuilder& analyzerInLink();
    // A function in the host's PCI tree (a PCI host interface has its own).
    BenchBuilder& pciFunction(const PciFunctionSpec& spec);
    // The analyzer computer, with its units and files, and its automation server.
    BenchBuilder& analyzer(const AnalyzerSetup& setup);
    // The operator, with these rules after any given before (none: it only
    // writes the prompts to the event log).
    BenchBuilder& operatorRules(const std::vector<OperatorRule>& rules);
    // An xHCI controller (by its PCI address) that the USB4 host's stack holds
    // until the driver-stack switcher hands it over; hardwareId is its ACPI id or empty.
    BenchBuilder& heldByUsb4Host(const PciAddress& controller, std::string hardwareId = {});

    // Switches a fault on; an unknown name throws std::invalid_argument.
    BenchBuilder& fault(std::string_view name);
    BenchBuilder& fault(const FaultSwitch& fault);
    BenchBuilder& timeScale(std::uint32_t factor);
    // The process runs on the stepped clock (groundwork/TimeScale.h), whatever ZEL_TIME_SCALE says.
    BenchBuilder& steppedClock();
    // The faults switched on so far.
    const std::vector<const FaultSwitch*>& faults() const noexcept { return m_Faults; }
    // Where the bench came from (the bench file), for `benchsim show`.
    BenchBuilder& source(std::string name);

    // Appends a part and returns it as stored.
    template <class Part>
    Part& add(Part part)
    {
        auto stored = std::make_unique<Part>(std::move(part));
        Part& added = *stored;
        m_Parts.push_back(std::move(stored));
        return added;
    }
    // The last part of that type, or null.
    template <class Part>
    Part* last() const
    {
        for (auto it = m_Parts.rbegin(); it != m_Parts.rend(); ++it)
            if (auto* typed = dynamic_cast<Part*>(it->get()))
                return typed;
        return nullptr;
    }

    // Bench is not movable: `Bench bench = builder.build();` constructs it in place.
    Bench build() const { return Bench(*this); }
    std::unique_ptr<Bench> buildUnique() const { return std::make_unique<Bench>(*this); }
    // Builds the bench and installs it as the bench of the process.
    ScopedBench install() const { return ScopedBench(buildUnique()); }

private:
    friend class Bench;

    std::string m_Source = "builder";
    std::uint32_t m_TimeScale = 0;
    bool m_Stepped = false;
    std::vector<const FaultSwitch*> m_Faults;
    std::vector<std::unique_ptr<BenchPart>> m_Parts;
};
