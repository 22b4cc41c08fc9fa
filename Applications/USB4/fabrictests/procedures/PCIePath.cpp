#include "fabrictests/procedures/PCIePath.h"

#include "fabrictests/procedures/AdapterLists.h"
#include "fabrictests/procedures/BufferAllocation.h"
#include "fabrictests/procedures/PCIConfigSpace.h"
#include "fabrictests/procedures/TunnelingChecks.h"
#include "procedures/internal/PCIePathAdapters.h"
#include "fabrictests/setup/PCIeServices.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "groundwork/DoThrow.h"

#include <vector>

namespace pciepath {

bool TwoHops(SETUP_TYPE type)
{
    return type == AN_HUB_UFP2 || type == AN_HUB_DFP1 || type == AN_HUB_DFP2;
}

namespace {

struct Check {
    std::uint8_t TunnelingAdapters::*field;
    const char* message;
};

constexpr Check kPathChecks[] = {
    {&TunnelingAdapters::m_dfpLaneAdapter, "Unable to find DFP lane adapter."},
    {&TunnelingAdapters::m_ufpLaneAdapter, "Unable to find UFP lane adapter."},
    {&TunnelingAdapters::m_dfpPCIeAdapter, "Unable to find DFP PCIe adapter."},
    {&TunnelingAdapters::m_ufpPCIeAdapter, "Unable to find UFP PCIe adapter."},
};
constexpr Check kHostHopChecks[] = {
    {&TunnelingAdapters::m_dfpLaneAdapter, "Unable to find host DFP lane adapter."},
    {&TunnelingAdapters::m_ufpLaneAdapter, "Unable to find hub UFP lane adapter."},
    {&TunnelingAdapters::m_dfpPCIeAdapter, "Unable to find host DFP PCIe adapter."},
    {&TunnelingAdapters::m_ufpPCIeAdapter, "Unable to find hub UFP PCIe adapter."},
};

void Require(const TunnelingAdapters& adapters, const Check (&checks)[4])
{
    for (const Check& check : checks)
        if (adapters.*(check.field) == kNoPcieAdapter)
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "%s", check.message);
}

} // namespace

void RequireAdapters(SETUP_TYPE type, const TunnelingAdapters& pathAdapters, const TunnelingAdapters& hostHopAdapters)
{
    Require(pathAdapters, kPathChecks);
    if (TwoHops(type))
        Require(hostHopAdapters, kHostHopChecks);
}

} // namespace pciepath

namespace {

using namespace pciepath;

constexpr unsigned short kUpstreamAdapterDword = 1;
constexpr unsigned int kUpstreamAdapterShift = 8;
constexpr unsigned int kUpstreamAdapterMask = 0x3F;
// The Valid bit of the HopID 8 path entry: PATH_CS_0 of entry 8.
constexpr unsigned short kHop8PathDword = 2 * kPcieHopId;
constexpr unsigned int kPCIePathPathValid = 0x80000000;
constexpr std::uint16_t kBaMaxPcie = 4;
constexpr std::uint8_t kHopWeight = 3;
constexpr std::uint8_t kHopPriority = 3;
constexpr std::uint8_t kEgressPathCredits = 7;

unsigned int ReadDword(const CSafeString& route, std::uint8_t adapter, const char* space, unsigned short dword)
{
    unsigned int value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(route.get(), adapter, space, dword, &value, PASSIVE_PROCESS,
                                           EXERCISER_NO_DELAY);
    return value;
}

std::vector<std::uint8_t> AdaptersOfType(const CSafeString& route, EUSB4AdapterType type)
{
    std::vector<std::uint8_t> found;
    for (const AdapterListEntry& entry : getAdapterList(route.get(), false, false))
        if (entry.m_type == type)
            found.push_back(entry.m_adapter);
    return found;
}

// Fills `adapter` with the router's first adapter of the type when it is still open.
void TakeFirst(const CSafeString& route, EUSB4AdapterType type, std::uint8_t& adapter)
{
    const std::vector<std::uint8_t> found = AdaptersOfType(route, type);
    if (adapter == kNoPcieAdapter && !found.empty())
        adapter = found.front();
}

std::uint8_t UpstreamAdapter(const CSafeString& route)
{
    return static_cast<std::uint8_t>((ReadDword(route, 0, "DEVICE", kUpstreamAdapterDword) >> kUpstreamAdapterShift) &
                                     kUpstreamAdapterMask);
}

std::uint8_t ConnectedPort(const CSafeString& route)
{
    return ConnectionManager::getConnectedRouterPort(route, false, 1, EXERCISER_NO_DELAY, nullptr);
}

void RequireTunneling(const CSafeString& route)
{
    if (!IsTunnelingEnabled(route, ADAPTER_TYPE_PCIE_UP))
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "PCIe Tunneling is not enabled on %s. Unable to setup PCIe Path.", route);
}

// The host's first PCIe down adapter, when its HopID 8 entry is free.
void TakeFreeHostDownAdapter(std::uint8_t& adapter)
{
    const std::vector<std::uint8_t> downs = AdaptersOfType(kHostRouter, ADAPTER_TYPE_PCIE_DOWN);
    if (downs.empty())
        return;
    const bool inUse = (ReadDword(kHostRouter, downs.front(), "PATH", kHop8PathDword) & kPCIePathPathValid) != 0;
    if (!inUse && adapter == kNoPcieAdapter)
        adapter = downs.front();
}

// Set-ups 0, 5 and 13: one link from `dfpRouter` to `router`.
void FindOneLink(const CSafeString& dfpRouter, const CSafeString& router, TunnelingAdapters& path)
{
    TakeFreeHostDownAdapter(path.m_dfpPCIeAdapter);
    RequireTunneling(router);
    TakeFirst(router, ADAPTER_TYPE_PCIE_UP, path.m_ufpPCIeAdapter);
    path.m_ufpLaneAdapter = UpstreamAdapter(router);
    path.m_dfpLaneAdapter = ConnectedPort(dfpRouter);
}

// Set-ups 7, 9 and 11: the host to the hub at `hub`, the hub to `router`.
void FindTwoLinks(const CSafeString& hub, const CSafeString& router, TunnelingAdapters& path,
                  TunnelingAdapters& hostHop)
{
    path.m_ufpLaneAdapter = UpstreamAdapter(router);
    path.m_dfpLaneAdapter = ConnectedPort(hub);
    hostHop.m_dfpLaneAdapter = ConnectedPort(kHostRouter);
    hostHop.m_ufpLaneAdapter = UpstreamAdapter(hub);
    if (hostHop.m_dfpPCIeAdapter == kNoPcieAdapter) {
        std::vector<std::uint8_t> hostDowns = AdaptersOfType(kHostRouter, ADAPTER_TYPE_PCIE_DOWN);
        hostHop.m_dfpPCIeAdapter = PCIeServices::findPairedPCIeAdapter(kHostRouter, &hostDowns);
    }
    RequireTunneling(hub);
    std::vector<std::uint8_t> hubDowns;
    if (path.m_dfpPCIeAdapter == kNoPcieAdapter)
        hubDowns = AdaptersOfType(hub, ADAPTER_TYPE_PCIE_DOWN);
    TakeFirst(hub, ADAPTER_TYPE_PCIE_UP, hostHop.m_ufpPCIeAdapter);
    if (!hubDowns.empty())
        path.m_dfpPCIeAdapter = PCIeServices::findPairedPCIeAdapter(hub, &hubDowns);
    RequireTunneling(router);
    TakeFirst(router, ADAPTER_TYPE_PCIE_UP, path.m_ufpPCIeAdapter);
}

// One link of the path: its two routers and its adapters.
struct Link {
    CSafeString dfpRoute;
    CSafeString ufpRoute;
    const TunnelingAdapters& adapters;
};

// The PCIe adapter's capability offset, after the wait for RX Detect when asked.
unsigned short Prepare(const CSafeString& route, std::uint8_t adapter, bool wait)
{
    const unsigned short capability = getPcieAdapterCapability(route, adapter);
    if (wait)
        WaitForPcieRxDetect(route, adapter, capability);
    return capability;
}

void Enable(const CSafeString& route, std::uint8_t adapter, unsigned short capability)
{
    HALWriteDwordWithMaskToUSB4ConfigSpace(route.get(), adapter, "PORT", capability, kPathEnable, kPathEnable, false);
}

void PrepareAndEnable(const CSafeString& route, std::uint8_t adapter, bool wait)
{
    Enable(route, adapter, Prepare(route, adapter, wait));
}

// The four hops of a link: down and back up through both routers. The hops
// into a PCIe adapter take their credits from the router's buffer allocation.
struct Hop {
    bool dfpSide;
    std::uint8_t TunnelingAdapters::*input;
    std::uint8_t TunnelingAdapters::*output;
    bool egressFlowControl;
    bool allocated;
};
constexpr Hop kHops[] = {
    {true, &TunnelingAdapters::m_dfpPCIeAdapter, &TunnelingAdapters::m_dfpLaneAdapter, true, false},
    {false, &TunnelingAdapters::m_ufpLaneAdapter, &TunnelingAdapters::m_ufpPCIeAdapter, false, true},
    {false, &TunnelingAdapters::m_ufpPCIeAdapter, &TunnelingAdapters::m_ufpLaneAdapter, true, false},
    {true, &TunnelingAdapters::m_dfpLaneAdapter, &TunnelingAdapters::m_dfpPCIeAdapter, false, true},
};

void Program(const Link& link)
{
    for (const Hop& hop : kHops) {
        const CSafeString& route = hop.dfpSide ? link.dfpRoute : link.ufpRoute;
        const std::uint8_t input = link.adapters.*(hop.input);
        const std::uint8_t credits =
            hop.allocated ? static_cast<std::uint8_t>(AllocateBuffersForTunneledTraffic(route, input, kBaMaxPcie) & 0xFF)
                          : kEgressPathCredits;
        ConnectionManager::setupPathSingleHopFull(route, input, kPcieHopId, link.adapters.*(hop.output), kPcieHopId,
                                                  kHopWeight, kHopPriority, false, 0, true, hop.egressFlowControl,
                                                  false, false, credits, hop.allocated, true, false);
    }
}

void SetUp(SETUP_TYPE type, const CSafeString& first, const CSafeString& second, TunnelingAdapters& path,
           TunnelingAdapters& hostHop)
{
    Log().Info("Setting up PCIe path %s and %s...", first, second);
    const bool twoHops = TwoHops(type);
    const bool oneLinkBelowHost = type == AN_HUB_UFP1 || type == AN_DEV_UFP1;
    if (type == AN_HOST_DFP1)
        FindOneLink(first, second, path);
    else if (oneLinkBelowHost)
        FindOneLink(kHostRouter, first, path);
    else if (twoHops)
        FindTwoLinks(first, second, path, hostHop);
    RequireAdapters(type, path, hostHop);

    const CSafeString dfpRoute = oneLinkBelowHost ? CSafeString(kHostRouter) : first;
    const CSafeString ufpRoute = type == AN_HOST_DFP1 || twoHops ? second : first;
    const unsigned short dfpCapability = Prepare(dfpRoute, path.m_dfpPCIeAdapter, true);
    const unsigned short ufpCapability = Prepare(ufpRoute, path.m_ufpPCIeAdapter, true);
    if (twoHops) {
        Prepare(kHostRouter, hostHop.m_dfpPCIeAdapter, true);
        Prepare(first, hostHop.m_ufpPCIeAdapter, true);
    }

    if (type == AN_HOST_DFP1) {
        Log().Info("Configuring PCIe path %s.", second);
        Program({dfpRoute, ufpRoute, path});
        Log().Info("%s %u set PCIe %s", second, static_cast<unsigned int>(path.m_ufpPCIeAdapter), "Path Enable _PE_");
        Enable(ufpRoute, path.m_ufpPCIeAdapter, ufpCapability);
        Enable(dfpRoute, path.m_dfpPCIeAdapter, dfpCapability);
        FlushOutput(true);
    } else if (oneLinkBelowHost) {
        Log().Info("Configuring PCIe path %s.", first);
        Program({dfpRoute, ufpRoute, path});
        PrepareAndEnable(ufpRoute, path.m_ufpPCIeAdapter, true);
        PrepareAndEnable(dfpRoute, path.m_dfpPCIeAdapter, false);
        FlushOutput(true);
    } else if (twoHops) {
        // The host-to-hub link is complete before the hub-to-router link is touched.
        Log().Info("Configuring PCIe path %s.", first);
        Program({kHostRouter, first, hostHop});
        PrepareAndEnable(first, hostHop.m_ufpPCIeAdapter, false);
        PrepareAndEnable(kHostRouter, hostHop.m_dfpPCIeAdapter, true);
        FlushOutput(true);
        Log().Info("Configuring PCIe path %s.", second);
        Program({first, second, path});
        PrepareAndEnable(second, path.m_ufpPCIeAdapter, true);
        PrepareAndEnable(first, path.m_dfpPCIeAdapter, true);
        FlushOutput(true);
    }
    Log().Info("PCIe path setup completed...");
}

} // namespace

void setupPCIePath(SETUP_TYPE type, const CSafeString& first, const CSafeString& second,
                   TunnelingAdapters& pathAdapters, TunnelingAdapters& hostHopAdapters)
{
    try {
        SetUp(type, first, second, pathAdapters, hostHopAdapters);
    } catch (TEST_STATUS) {
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Error while trying to set up PCIe path");
    }
}
