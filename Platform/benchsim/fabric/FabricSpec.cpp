#include "benchsim/fabric/FabricSpec.h"

#include "benchsim/RegisterFields.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "benchsim/fabric/ControlPacketCodec.h"
#include "benchsim/fabric/Usb3GenTRegisters.h"

namespace fabric {

namespace {

bool IsLane0(const RouterSpec& spec, unsigned adapter)
{
    return adapter >= 1 && adapter <= 2 * spec.usb4Ports && adapter % 2 == 1;
}

std::string CheckRouter(const RouterSpec& spec, bool host)
{
    if (spec.version < 1 || spec.version > 2)
        return "USB4 version " + std::to_string(spec.version) + " (1 or 2)";
    if (spec.tbt3Compatible && spec.variant == RouterVariant::Tbt3)
        return "a TBT3 router is no TBT3-compatible USB4 router";
    const unsigned lanes = 2 * spec.usb4Ports;
    if (spec.usb4Ports < 1 || lanes > kMaxAdapter)
        return std::to_string(spec.usb4Ports) + " USB4 ports";
    std::set<unsigned> used;
    for (unsigned lane = 1; lane <= lanes; ++lane)
        used.insert(lane);
    if (host) {
        const unsigned hostInterface = spec.hostInterfaceAdapter ? spec.hostInterfaceAdapter : lanes + 1;
        if (hostInterface > kMaxAdapter || !used.insert(hostInterface).second)
            return "host interface adapter " + std::to_string(hostInterface);
    } else if (!IsLane0(spec, spec.upstreamAdapter)) {
        return "upstream adapter " + std::to_string(spec.upstreamAdapter) + " is not the first lane of a USB4 port";
    }
    for (const ProtocolAdapterSpec& adapter : spec.adapters)
        if (adapter.number == 0 || adapter.number > kMaxAdapter || !regs::ProtocolKindOf(adapter.type) ||
            !used.insert(adapter.number).second)
            return "protocol adapter " + std::to_string(adapter.number) + " (taken, out of range or of no known type)";
    // Room for them within the router space's addresses, each long enough for its header.
    const bool vsec6 = spec.variant == RouterVariant::Tbt3 || spec.tbt3Compatible;
    unsigned vendorEnd = model::kRouterVendorCapabilities + (vsec6 ? model::Vsec6Dwords(spec.usb4Ports) : 0);
    for (const VendorCapabilitySpec& vendor : spec.vendorCapabilities) {
        vendorEnd += vendor.dwords;
        if (vendor.dwords < (vendor.extended ? 2u : 1u) || (!vendor.extended && vendor.dwords > 0xFF) ||
            vendorEnd > kMaxAddress + 1u)
            return "vendor capability of " + std::to_string(vendor.dwords) + " dwords";
    }
    for (const ProtocolAdapterSpec& adapter : spec.adapters)
        if (adapter.usb3Rate > regs::USB3_RATE_GEN2X2 ||
            adapter.consumedUpstream > fields::Get(~0u, regs::ADP_USB3_CS_1_CONSUMED_UP_MASK) ||
            adapter.consumedDownstream > fields::Get(~0u, regs::ADP_USB3_CS_1_CONSUMED_DOWN_MASK))
            return "USB3 adapter " + std::to_string(adapter.number) + ": link rate or consumed bandwidth out of range";
    for (const ProtocolAdapterSpec& adapter : spec.adapters) {
        const bool genT = adapter.type == regs::AdapterType::Usb3GenTDown || adapter.type == regs::AdapterType::Usb3GenTUp;
        // Only a downstream adapter's Gen T ports name a host controller.
        const unsigned lastController =
            adapter.type == regs::AdapterType::Usb3GenTDown ? fields::Get(~0u, regs::ADP_USB3_GT_PORT_CS_0_HC_INDEX_MASK) : 0;
        const bool controllersFit = std::all_of(adapter.genTPorts.begin(), adapter.genTPorts.end(),
                                                [&](const GenTPortSpec& port) { return port.controller <= lastController; });
        if ((!genT && !adapter.genTPorts.empty()) || !controllersFit ||
            adapter.genTPorts.size() > fields::Get(~0u, regs::ADP_USB3_GT_CS_0_PORT_COUNT_MASK))
            return "adapter " + std::to_string(adapter.number) +
                   ": Gen T ports only on USB3 Gen T adapters, at most 127, host controllers 0 to 15 on a downstream one";
    }
    for (const std::uint16_t limit : {spec.laneMaxInputHopId, spec.laneMaxOutputHopId})
        if (limit > fields::Get(~0u, regs::ADP_CS_5_MAX_INPUT_HOPID_MASK))
            return "lane HopID limit " + std::to_string(limit) + " (1 to 2047, or 0 for the model's own)";
    if (!host && !spec.xhci.empty())
        return "only the host router's USB3 Down adapters are links of an xHCI";
    if (host && spec.usb3Device)
        return "the host router has no USB3 Up adapter to hang a USB device behind";
    for (std::uint8_t locked : spec.lockedAdapters)
        if (!IsLane0(spec, locked))
            return "locked adapter " + std::to_string(locked) + " is not the first lane of a USB4 port";
    try {
        (void)DromImage(spec.drom, DromOwner{});
    } catch (const std::invalid_argument& error) {
        return std::string("DROM: ") + error.what();
    }
    return {};
}

} // namespace

std::vector<const DeviceSpec*> ParentsFirst(const FabricSpec& spec)
{
    std::vector<const DeviceSpec*> devices;
    for (const DeviceSpec& device : spec.devices)
        devices.push_back(&device);
    std::stable_sort(devices.begin(), devices.end(),
                     [](const DeviceSpec* a, const DeviceSpec* b) { return a->route.depth() < b->route.depth(); });
    return devices;
}

std::string Validate(const FabricSpec& spec)
{
    if (std::string problem = CheckRouter(spec.hostRouter, true); !problem.empty())
        return "host router: " + problem;
    std::vector<std::pair<Route, const RouterSpec*>> routers{{Route{}, &spec.hostRouter}};
    for (const DeviceSpec* device : ParentsFirst(spec)) {
        const Route& route = device->route;
        const std::string where = "device at " + route.text() + ": ";
        const unsigned depth = route.depth();
        if (depth == 0)
            return where + "a device needs a route of one level or more";
        for (unsigned level = 1; level <= kRouteLevels; ++level)
            if ((level <= depth) != (route.level(level) != 0) || route.level(level) > kMaxAdapter)
                return where + "not a route string (levels from 1, adapters up to 63, nothing after the first 0)";
        if (std::string problem = CheckRouter(device->router, false); !problem.empty())
            return where + problem;
        const auto parent = std::find_if(routers.begin(), routers.end(),
                                         [&](const auto& known) { return known.first == route.parent(); });
        if (parent == routers.end())
            return where + "no router at " + route.parent().text() + " to hang on";
        if (std::find_if(routers.begin(), routers.end(), [&](const auto& known) { return known.first == route; }) !=
            routers.end())
            return where + "two routers at one route";
        const unsigned adapter = route.level(depth);
        const RouterSpec& parentSpec = *parent->second;
        const bool parentIsHost = parent->first.depth() == 0;
        if (!IsLane0(parentSpec, adapter) || (!parentIsHost && adapter == parentSpec.upstreamAdapter))
            return where + "adapter " + std::to_string(adapter) + " of its parent is not a downstream USB4 port";
        const LinkSpec& link = device->link;
        if (link.generation < 2 || link.generation > 4 || link.width < 1 || link.width > 2)
            return where + "link of Gen " + std::to_string(link.generation) + " x" + std::to_string(link.width);
        for (const auto& [what, generation] : {std::pair{"device port", link.deviceGeneration},
                                               std::pair{"cable", link.cable.generation}})
            if (generation == 1 || generation > 4)
                return where + "link with a " + what + " of Gen " + std::to_string(generation) + " (2 to 4, or 0)";
        routers.emplace_back(route, &device->router);
    }
    if (std::count_if(routers.begin(), routers.end(), [](const auto& known) { return known.second->underTest; }) > 1)
        return "more than one router marked \"underTest\"";
    return {};
}

namespace {

struct CableKindEntry {
    CableKind kind;
    const char* name;
};
constexpr CableKindEntry kCableKinds[] = {
    {CableKind::Passive, "passive"},
    {CableKind::Tbt3Active, "tbt3Active"},
    {CableKind::Usb4Active, "usb4Active"},
};

} // namespace

std::optional<CableKind> CableKindNamed(std::string_view name)
{
    for (const CableKindEntry& entry : kCableKinds)
        if (name == entry.name)
            return entry.kind;
    return std::nullopt;
}

const char* CableKindName(CableKind kind)
{
    for (const CableKindEntry& entry : kCableKinds)
        if (entry.kind == kind)
            return entry.name;
    return "?";
}

bool SameAdapters(const RouterSpec& router, const RouterSpec& spare)
{
    if (router.usb4Ports != spare.usb4Ports || router.upstreamAdapter != spare.upstreamAdapter ||
        router.tbt3Compatible != spare.tbt3Compatible ||
        router.adapters.size() != spare.adapters.size())
        return false;
    for (std::size_t i = 0; i < router.adapters.size(); ++i)
        if (router.adapters[i].number != spare.adapters[i].number || router.adapters[i].type != spare.adapters[i].type)
            return false;
    return true;
}

} // namespace fabric
