// The builder's calls for the USB4 fabric (declared in BenchBuilder.h).
#include <stdexcept>

#include "benchsim/BenchBuilder.h"
#include "benchsim/fabric/ControlPacketCodec.h"
#include "benchsim/fabric/FabricSpec.h"
#include "benchsim/pci/PciAddress.h"

using namespace fabric;

namespace {

FabricSpec& LastFabric(const BenchBuilder& builder)
{
    FabricPart* part = builder.last<FabricPart>();
    if (!part)
        throw std::invalid_argument("bench builder: a device router needs a host router first");
    return part->spec;
}

RouterSpec& LastRouter(const BenchBuilder& builder)
{
    FabricSpec& fabric = LastFabric(builder);
    return fabric.devices.empty() ? fabric.hostRouter : fabric.devices.back().router;
}

// The route of router `index` of a fabric: 0 the host router, then devices in the order added.
Route RouteOf(const FabricSpec& fabric, unsigned index)
{
    if (index > fabric.devices.size())
        throw std::invalid_argument("bench builder: there is no router " + std::to_string(index));
    return index == 0 ? Route{} : fabric.devices[index - 1].route;
}

BenchBuilder& AddAdapter(BenchBuilder& builder, unsigned number, regs::AdapterType type)
{
    if (number == 0 || number > kMaxAdapter)
        throw std::invalid_argument("bench builder: adapter " + std::to_string(number) + " out of range");
    ProtocolAdapterSpec adapter;
    adapter.number = static_cast<std::uint8_t>(number);
    adapter.type = type;
    LastRouter(builder).adapters.push_back(adapter);
    return builder;
}

LinkSpec& LastLink(const BenchBuilder& builder)
{
    FabricSpec& fabric = LastFabric(builder);
    if (fabric.devices.empty())
        throw std::invalid_argument("bench builder: the host router has no link of its own");
    return fabric.devices.back().link;
}

bool LastIsHost(const BenchBuilder& builder)
{
    return LastFabric(builder).devices.empty();
}

} // namespace

BenchBuilder& BenchBuilder::hostRouter()
{
    return hostRouter(RouterSpec{});
}

BenchBuilder& BenchBuilder::hostRouter(const RouterSpec& spec)
{
    FabricSpec fabric;
    fabric.hostRouter = spec;
    add(FabricPart(std::move(fabric)));
    return *this;
}

BenchBuilder& BenchBuilder::device(unsigned parent, unsigned adapter)
{
    return device(parent, adapter, RouterSpec{}, LinkSpec{});
}

BenchBuilder& BenchBuilder::device(unsigned parent, unsigned adapter, const RouterSpec& spec)
{
    return device(parent, adapter, spec, LinkSpec{});
}

BenchBuilder& BenchBuilder::device(unsigned parent, unsigned adapter, const RouterSpec& spec, const LinkSpec& link)
{
    if (adapter == 0 || adapter > kMaxAdapter)
        throw std::invalid_argument("bench builder: adapter " + std::to_string(adapter) + " out of range");
    return deviceAt(RouteOf(LastFabric(*this), parent).child(static_cast<std::uint8_t>(adapter)), spec, link);
}

BenchBuilder& BenchBuilder::deviceAt(const Route& route, const RouterSpec& spec, const LinkSpec& link)
{
    LastFabric(*this).devices.push_back(DeviceSpec{route, spec, link});
    return *this;
}

BenchBuilder& BenchBuilder::withDpIn(unsigned adapter)
{
    return AddAdapter(*this, adapter, regs::AdapterType::DpIn);
}

BenchBuilder& BenchBuilder::withDpOut(unsigned adapter)
{
    return AddAdapter(*this, adapter, regs::AdapterType::DpOut);
}

BenchBuilder& BenchBuilder::withDpSink(unsigned adapter)
{
    AddAdapter(*this, adapter, regs::AdapterType::DpOut);
    LastRouter(*this).adapters.back().sink.kind = DpSinkKind::ReferenceSink;
    return *this;
}

BenchBuilder& BenchBuilder::adapterSpec(const std::function<void(ProtocolAdapterSpec&)>& refine)
{
    std::vector<ProtocolAdapterSpec>& adapters = LastRouter(*this).adapters;
    if (adapters.empty())
        throw std::logic_error("adapterSpec: the last router has no protocol adapter yet");
    refine(adapters.back());
    return *this;
}

BenchBuilder& BenchBuilder::withPcie(unsigned adapter)
{
    return AddAdapter(*this, adapter, LastIsHost(*this) ? regs::AdapterType::PcieDown : regs::AdapterType::PcieUp);
}

BenchBuilder& BenchBuilder::withPcieDown(unsigned adapter)
{
    return AddAdapter(*this, adapter, regs::AdapterType::PcieDown);
}

BenchBuilder& BenchBuilder::withPcieEndpoint(std::uint16_t vendorId, std::uint16_t deviceId, std::uint32_t classCode)
{
    if (LastIsHost(*this))
        throw std::invalid_argument("bench builder: PCIe endpoints belong to device routers");
    LastRouter(*this).pcieEndpoints.push_back({vendorId, deviceId, classCode});
    return *this;
}

BenchBuilder& BenchBuilder::withUsb3(unsigned adapter)
{
    return AddAdapter(*this, adapter, LastIsHost(*this) ? regs::AdapterType::Usb3Down : regs::AdapterType::Usb3Up);
}

BenchBuilder& BenchBuilder::withUsb3Down(unsigned adapter)
{
    return AddAdapter(*this, adapter, regs::AdapterType::Usb3Down);
}

BenchBuilder& BenchBuilder::usb3SingleLane()
{
    std::vector<ProtocolAdapterSpec>& adapters = LastRouter(*this).adapters;
    if (adapters.empty())
        throw std::invalid_argument("bench builder: no USB3 adapter to make single-lane");
    adapters.back().usb3Rate = regs::USB3_RATE_GEN2X1;
    return *this;
}

BenchBuilder& BenchBuilder::usb3RootPortsOf(const PciAddress& xhci)
{
    LastFabric(*this).hostRouter.xhci = xhci.text();
    return *this;
}

BenchBuilder& BenchBuilder::usb3Device(UsbDeviceSpec spec)
{
    if (LastIsHost(*this))
        throw std::invalid_argument("bench builder: a USB device hangs behind a device router's USB3 Up adapter");
    LastRouter(*this).usb3Device = std::move(spec);
    return *this;
}

BenchBuilder& BenchBuilder::laneHopIds(unsigned maxInput, unsigned maxOutput)
{
    RouterSpec& router = LastRouter(*this);
    router.laneMaxInputHopId = static_cast<std::uint16_t>(maxInput);
    router.laneMaxOutputHopId = static_cast<std::uint16_t>(maxOutput);
    return *this;
}

BenchBuilder& BenchBuilder::version(unsigned usb4Version)
{
    LastRouter(*this).version = usb4Version;
    return *this;
}

BenchBuilder& BenchBuilder::tbt3()
{
    LastRouter(*this).variant = RouterVariant::Tbt3;
    return *this;
}

BenchBuilder& BenchBuilder::tbt3Compatible()
{
    LastRouter(*this).tbt3Compatible = true;
    return *this;
}

BenchBuilder& BenchBuilder::powerOnValue(unsigned adapter, std::uint16_t address, std::uint32_t value)
{
    LastRouter(*this).powerOnValues.push_back({static_cast<std::uint8_t>(adapter), address, value});
    return *this;
}

BenchBuilder& BenchBuilder::locked(unsigned adapter)
{
    LastRouter(*this).lockedAdapters.push_back(static_cast<std::uint8_t>(adapter));
    return *this;
}

BenchBuilder& BenchBuilder::drom(const DromSpec& spec)
{
    LastRouter(*this).drom = spec;
    return *this;
}

BenchBuilder& BenchBuilder::clx(const ClxSupport& support)
{
    LastRouter(*this).clx = support;
    return *this;
}

BenchBuilder& BenchBuilder::tmu(const TmuSupport& support)
{
    LastRouter(*this).tmu = support;
    return *this;
}

BenchBuilder& BenchBuilder::link(const LinkSpec& spec)
{
    LastLink(*this) = spec;
    return *this;
}

BenchBuilder& BenchBuilder::cable(const CableSpec& cable)
{
    LastLink(*this).cable = cable;
    return *this;
}

BenchBuilder& BenchBuilder::analyzerInLink()
{
    LastLink(*this).analyzer = true;
    return *this;
}
