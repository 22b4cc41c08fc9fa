#include "fabrictests/setup/Setup.h"

#include "fabrictests/procedures/OperatorPrompts.h"
#include "procedures/internal/LinkFields.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/cm/TBT3ConnectionManager.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "fabricsvc/pci/PciCore.h"
#include "groundwork/Clock.h"
#include "groundwork/DoThrow.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>

using namespace linkfields;
using namespace std::chrono_literals;

namespace {

constexpr char kSetupHostRoute[] = "0 0 0 0 0 0 0";
constexpr Field kTopologyIdValid = FlagAt(31);
constexpr Field kRouterDeviceId{0xFFFF0000, 16};
constexpr std::uint16_t ROUTER_CS_0 = 0;
constexpr std::uint16_t ROUTER_CS_3 = 3;
constexpr std::uint64_t kPollStepMs = 101;

// Host controllers whose host router is enumerated the Thunderbolt 3 way.
constexpr std::array<std::uint16_t, 6> kTbt3HostControllerIds = {0x8A0D, 0x8A17, 0x9A1B, 0x9A1D, 0x9A1F, 0x9A21};

struct RouterRow
{
    SETUP_ROUTER_ROLE role;
    std::uint8_t depth;
};

// How the routers of a set-up type hang together.
enum class Shape
{
    None,  // no fixed routers
    Chain, // each router below the one before
    Star,  // every router below the first
};

struct Topology
{
    std::vector<SETUP_TYPE> types;
    std::vector<RouterRow> routers;
    Shape shape;
    // Parent adapters of the connections in order, where the topology knows them.
    std::vector<std::uint8_t> parentAdapters;
};

const std::vector<Topology>& Topologies()
{
    static const std::vector<Topology> topologies = {
        {{AN_HOST_DFP1, AN_HOST_DFP2, AN_HOST_DFP1_DPIN_01, AN_HOST_DFP1_DPIN_02, AN_HOST_DFP1_DPOUT_01,
          AN_HOST_DFP1_DPIN_07, SD_HOST_DFP_TMU_01},
         {{ROLE_HOST_UUT, 0}, {ROLE_DEVICE_COMPLIANT, 1}},
         Shape::Chain,
         {}},
        {{EX_HOST_DFP1}, {{ROLE_HOST_UUT, 0}, {ROLE_EXERCISER_DOWNSTREAM, 1}}, Shape::Chain, {}},
        {{AN_HUB_UFP1}, {{ROLE_HOST_COMPLIANT, 0}, {ROLE_HUB_UUT, 1}}, Shape::Chain, {}},
        {{AN_HUB_DFP1, AN_HUB_DFP2, SD_HUB_UFP_TMU_08, SD_HUB_DFP_TMU_09},
         {{ROLE_HOST_COMPLIANT, 0}, {ROLE_HUB_UUT, 1}, {ROLE_DEVICE_COMPLIANT, 2}},
         Shape::Chain,
         {}},
        {{EX_HUB_DFP1},
         {{ROLE_HOST_COMPLIANT, 0}, {ROLE_HUB_UUT, 1}, {ROLE_EXERCISER_DOWNSTREAM, 2}},
         Shape::Chain,
         {}},
        {{AN_DEV_UFP1, SD_DEVICE_UFP_TMU_15, AN_DEV_UFP1_DPOUT_02, AN_DEV_UFP1_DPOUT_03, AN_DEV_UFP1_DPOUT_04,
          AN_DEV_UFP1_DPOUT_05},
         {{ROLE_HOST_COMPLIANT, 0}, {ROLE_DEVICE_UUT, 1}},
         Shape::Chain,
         {}},
        {{SD_HOST_DFP_TMU_05},
         {{ROLE_HOST_UUT, 0}, {ROLE_DEVICE_COMPLIANT, 1}, {ROLE_DEVICE_COMPLIANT_2, 1}},
         Shape::Star,
         {1, 3}},
        {{SD_HUB_UFP_TMU_10, SD_HUB_DFP_TMU_11},
         {{ROLE_HOST_COMPLIANT, 0}, {ROLE_DEVICE_COMPLIANT, 1}, {ROLE_HUB_UUT, 2}, {ROLE_DEVICE_COMPLIANT_2, 3}},
         Shape::Chain,
         {}},
        {{SD_DEVICE_UFP_TMU_16, AN_DEV_UFP1_DPIN_03, AN_DEV_UFP1_DPIN_04},
         {{ROLE_HOST_COMPLIANT, 0}, {ROLE_DEVICE_COMPLIANT, 1}, {ROLE_DEVICE_UUT, 2}},
         Shape::Chain,
         {}},
        {{EX_HUB_UFP2, EX_DEV_UFP1, SETUP_FROM_HARDWARE}, {}, Shape::None, {}},
    };
    return topologies;
}

const Topology* TopologyOf(SETUP_TYPE type)
{
    for (const Topology& topology : Topologies())
        if (std::find(topology.types.begin(), topology.types.end(), type) != topology.types.end())
            return &topology;
    return nullptr;
}

bool IsHostRole(SETUP_ROUTER_ROLE role)
{
    return role == ROLE_HOST_UUT || role == ROLE_HOST_COMPLIANT || role == ROLE_INTERDOMAIN_HOST;
}

bool IsTbt3HostController(std::uint32_t deviceId)
{
    return isTBT3RouterID(deviceId) ||
           std::find(kTbt3HostControllerIds.begin(), kTbt3HostControllerIds.end(), deviceId) !=
               kTbt3HostControllerIds.end();
}

std::uint32_t RouterDeviceId(const std::string& route) { return kRouterDeviceId.get(ReadRouter(route, ROUTER_CS_0)); }

// Polls the router's active links every 100 ms until there are `expected`
// of them or the CL0 transition time has passed; 0 without a transition time.
std::size_t PollActiveLinks(Router& router, std::size_t expected)
{
    std::size_t active = 0;
    if (static_cast<std::int64_t>(ConnectionManager::TRANSITION_TO_CL0) <= 0)
        return active;
    for (std::uint64_t elapsed = 0;;) {
        Clock::sleep_for(100ms);
        active = router.getActiveDownstreamAdapters(EXERCISER_NO_DELAY).size();
        if (active == expected)
            break;
        elapsed += kPollStepMs;
        if (elapsed >= ConnectionManager::TRANSITION_TO_CL0)
            break;
    }
    return active;
}

} // namespace

Setup::Setup(SETUP_TYPE type) : m_setupType(type), m_hostRouter(nullptr)
{
    const Topology* topology = TopologyOf(type);
    if (topology == nullptr)
        DoThrow<CTestSuiteException>("Internal error:  unknown setup type %s", SetupTypeString(type, USAGE_ANALYZER));
    std::vector<std::unique_ptr<Router>> made;
    for (const RouterRow& row : topology->routers)
        made.push_back(std::make_unique<Router>(row.role, row.depth));
    for (std::size_t i = 1; i < made.size(); ++i) {
        Router* parent = topology->shape == Shape::Star ? made.front().get() : made[i - 1].get();
        const std::uint8_t adapter = i - 1 < topology->parentAdapters.size() ? topology->parentAdapters[i - 1] : 0;
        parent->connectRouter(made[i].get(), adapter);
    }
    for (std::unique_ptr<Router>& router : made)
        m_routers.push_back(router.release());
    if (!m_routers.empty())
        m_hostRouter = m_routers.front();
}

Setup::~Setup()
{
    for (Router* router : m_routers)
        delete router;
}

Router& Setup::getRouter(SETUP_ROUTER_ROLE role)
{
    for (Router* router : m_routers)
        if (router->m_role == role)
            return *router;
    DoThrow<ZelRunTimeException>("%s Router not found", RouterRoleString(role));
}

Router& Setup::getRUTPartnerRouter() { return getRouter(getRUTPartnerRole(m_setupType)); }

RouteString Setup::getRUTTopologyID() { return getRouter(getRouterTypeUnderTest()).m_topologyId; }

std::uint8_t Setup::getAdapterNumberForConnectedRouter(Router& router)
{
    if (router.m_connectedRouters.empty())
        DoThrow<ZelRunTimeException>("No connected routers found.");
    const Router& child = *router.m_connectedRouters.front();
    const unsigned depth = router.m_topologyId.RouterDepth();
    if (depth > RouteString::MAX_LEVEL_INDEX)
        return kNoAdapter;
    return child.m_topologyId.AdapterNumber(static_cast<unsigned char>(depth));
}

void Setup::enumerateRouter(const RouteString& route, ExerciserDelay delay, WaitForRouterReady waitReady,
                            EUSB4Version version, DisableTimeSyncDuringEnumeration disableTimeSync)
{
    const std::uint32_t hostDeviceId = core::getSelectedHostDeviceVendorID() >> 16;
    HALClearAndAckRxRing();
    const std::string text = route.ToHALFormatString().get();
    ZelLogger& log = *CAppState::Log();
    TBT3ConnectionManager tbt3;
    if (text == kSetupHostRoute) {
        log.Info("Enumerating as Host Router...");
        if (IsTbt3HostController(hostDeviceId))
            tbt3.enumerateTBT3Host(text.c_str(), false);
        else
            ConnectionManager::enumerateRouter(text.c_str(), false, delay, waitReady, version, disableTimeSync);
        Usb4Helper()->PrintDebugTimer("after enumerateRouter host");
        const std::uint32_t cs3 = ReadRouter(text, ROUTER_CS_3);
        if (kTopologyIdValid.get(cs3) == 0)
            DoThrow<ZelRunTimeException>("Topology ID VALID on host is not set, CS3 = 0x%x", cs3);
    } else {
        log.Info("Enumerating as Device/Hub Router...");
        HALClearAndAckRxRing();
        if (isTBT3RouterID(RouterDeviceId(text)))
            tbt3.enumerateTBT3Device(text.c_str(), false);
        else
            ConnectionManager::enumerateRouter(text.c_str(), false, delay, waitReady, version, disableTimeSync);
        Usb4Helper()->PrintDebugTimer("after enumerateRouter device");
    }
    Clock::sleep_for(150ms);
    HALClearAndAckRxRing();
}

void Setup::enumerate(Router* router, const RouteString& route, std::uint8_t depth, ActiveAdapters active,
                      ExerciserDelay delay, WaitForRouterReady waitReady, EUSB4Version version,
                      DisableTimeSyncDuringEnumeration disableTimeSync)
{
    CUSB4Helper::debugTimer.startTimeMs = CUSB4Helper::NowMs();
    if (m_setupType == EX_HUB_UFP1 || m_setupType == EX_HUB_UFP2 || m_setupType == EX_DEV_UFP1 ||
        !router->m_enumerate)
        return;
    ZelLogger& log = *CAppState::Log();
    const std::string text = route.ToHALFormatString().get();
    log.Info("\nEnumerating Router - Topology ID: %s", text.c_str());
    FlushOutput(true);
    enumerateRouter(route, delay, waitReady, version, disableTimeSync);
    Usb4Helper()->PrintDebugTimer("after enumerate router");

    router->m_topologyId = route;
    router->m_depth = depth;
    if (IsHostRole(router->m_role)) {
        log.Info("Setting host USB3 downstream valid bit on.");
        router->setUSB3Valid();
    }
    Usb4Helper()->PrintDebugTimer("after set topologyid/depth");
    Clock::sleep_for(500ms);
    const std::size_t expected = router->m_connectedRouters.size();
    log.Info("Connected routers:  %u", static_cast<unsigned>(expected));

    const std::size_t found =
        router->m_role == ROLE_EXERCISER_DOWNSTREAM ? 0 : PollActiveLinks(*router, expected);
    Usb4Helper()->PrintDebugTimer("after enumerate router ");
    log.Info("Number of active downstream adapters [%s]: %d", text.c_str(), static_cast<int>(found));
    FlushOutput(true);

    if (found == expected) {
        // A copy: enumerating a child queries other routers' lists, never this one's.
        const std::vector<std::uint8_t> adapters = router->retrieveAdapters();
        const bool tbt3 = isTBT3RouterID(RouterDeviceId(text));
        for (std::size_t i = 0; i < expected; ++i) {
            RouteString childRoute(route);
            childRoute.SetAdapterNumber(depth, adapters[i]);
            if (!tbt3)
                router->unlockPort(adapters[i]);
            enumerate(router->m_connectedRouters[i], childRoute, static_cast<std::uint8_t>(depth + 1), active, delay,
                      waitReady, version, disableTimeSync);
        }
        return;
    }
    if (active == ActiveAdapters::Expected)
        DoThrow<ZelRunTimeException>(
            "\nNumber of active downstream USB4 adapters doesn't match expected setup on TopologyID %s \n   Actual: %d  "
            "Expected: %d\n\nCheck that devices are connected as specified in CTS.  Timeout = %ums",
            text.c_str(), static_cast<int>(found), static_cast<int>(expected),
            static_cast<unsigned>(ConnectionManager::TRANSITION_TO_CL0));
    log.Info("Warning:  %d of %d active adapters found.  Not enumerating connected routers.\n",
             static_cast<int>(router->retrieveAdapters().size()), static_cast<int>(expected));
}

int Setup::enumerateTopology(ActiveAdapters active, ExerciserDelay delay, WaitForRouterReady waitReady,
                             EUSB4Version version, DisableTimeSyncDuringEnumeration disableTimeSync)
{
    if (m_setupType == EX_DEV_UFP1)
        return 0;
    ZelLogger& log = *CAppState::Log();
    log.Info("\n----- Start of Setup Enumeration ------\n\n");
    FlushOutput(true);
    // A set-up without routers (one still to be found in the hardware) has nothing to enumerate.
    if (m_hostRouter != nullptr)
        enumerate(m_hostRouter, RouteString(kSetupHostRoute), 0, active, delay, waitReady, version, disableTimeSync);
    log.Info("\n-----  End of Setup Enumeration ------\n\n");
    FlushOutput(true);
    return 0;
}

bool Setup::reEnumerateChildRouter(Router* parent, Router* child)
{
    ZelLogger& log = *CAppState::Log();
    log.Info("\nEnumerating Router - Topology ID: %s", child->m_topologyId.ToHALFormatString().get());
    FlushOutput(true);
    const std::size_t expected = parent->m_connectedRouters.size();
    std::size_t found = 0;
    if (static_cast<std::int64_t>(ConnectionManager::TRANSITION_TO_CL0) > 0) {
        for (std::uint64_t elapsed = 0;;) {
            Clock::sleep_for(100ms);
            found = parent->getActiveDownstreamAdapters(EXERCISER_NO_DELAY).size();
            elapsed += kPollStepMs;
            if (found == expected || elapsed >= ConnectionManager::TRANSITION_TO_CL0)
                break;
        }
    }
    log.Info("Number of connected downstream routers: %d", static_cast<int>(found));
    FlushOutput(true);
    if (found < expected) {
        log.Fail("No active downstream adapters found.\n");
        return false;
    }
    parent->unlockPort(parent->retrieveAdapters().front());
    enumerate(child, child->m_topologyId, child->m_depth, ActiveAdapters::Expected, EXERCISER_NO_DELAY,
              static_cast<WaitForRouterReady>(0), USB4_VERSION_SAME_AS_ROUTER,
              static_cast<DisableTimeSyncDuringEnumeration>(0));
    return true;
}

void Setup::buildRoutersFromHardware()
{
    auto host = std::make_unique<Router>(ROLE_HOST_COMPLIANT, 0);
    m_routers.push_back(host.release());
    m_hostRouter = m_routers.back();
    RouteString route(kSetupHostRoute);
    enumerateAndCreate(m_hostRouter, route, 0);
}

void Setup::enumerateAndCreate(Router* router, RouteString& route, std::uint8_t depth)
{
    if (m_setupType != SETUP_FROM_HARDWARE)
        return;
    ZelLogger& log = *CAppState::Log();
    router->m_enumerate = true;
    log.Info("Enumerating Router - Topology ID: %s", route.ToHALFormatString().get());
    FlushOutput(true);
    enumerateRouter(route, EXERCISER_NO_DELAY, static_cast<WaitForRouterReady>(0), USB4_VERSION_SAME_AS_ROUTER,
                    static_cast<DisableTimeSyncDuringEnumeration>(0));
    router->m_topologyId = route;
    router->m_depth = depth;
    if (IsHostRole(router->m_role)) {
        log.Info("Setting host USB3 downstream valid bit on.");
        router->setUSB3Valid();
    }
    Clock::sleep_for(std::chrono::milliseconds(ConnectionManager::TRANSITION_TO_CL0));
    const std::vector<std::uint8_t> adapters = router->getActiveDownstreamAdapters(EXERCISER_NO_DELAY);
    log.Info("Number of connected downstream routers: %d", static_cast<int>(adapters.size()));
    FlushOutput(true);
    for (std::size_t i = 0; i < adapters.size(); ++i) {
        auto child = std::make_unique<Router>(ROLE_DEVICE_COMPLIANT, static_cast<std::uint8_t>(depth + 1));
        child->m_enumerate = true;
        router->connectRouter(child.get(), 0);
        m_routers.push_back(child.release());
    }
    for (std::size_t i = 0; i < adapters.size(); ++i) {
        FlushOutput(true);
        RouteString childRoute(route);
        childRoute.SetAdapterNumber(depth, adapters[i]);
        router->resetAdapter(adapters[i]);
        router->unlockPort(adapters[i]);
        enumerateAndCreate(router->m_connectedRouters[i], childRoute, static_cast<std::uint8_t>(depth + 1));
    }
    FlushOutput(true);
}

int Setup::performLaneBonding(LaneBonding bonding, IsExerciser isExerciser)
{
    if (m_setupType == EX_DEV_UFP1)
        return 0;
    ZelLogger& log = *CAppState::Log();
    const bool verbose = Usb4Helper()->m_AnalyzerVerbose;
    const bool dontBond = bonding == LANE_BONDING_NONE;
    if (verbose)
        log.Info(TestPartFormat(), "LaneBonding = %s (%u)", dontBond ? "DontBond" : "BondAndRequireSuccess",
                 static_cast<unsigned>(bonding));
    if (dontBond) {
        if (verbose && isExerciser == IS_EXERCISER)
            log.Info(TestPartFormat(), "Internal Error - Don't bond specified for non-exerciser test.");
        return 0;
    }
    log.Info("\nPerforming lane bonding in the setup...");
    FlushOutput(true);
    if (m_routers.empty() || (bonding != LANE_BONDING_VERIFY && bonding != LANE_BONDING_NO_VERIFY))
        return 0;

    auto bond = [&](Router& router, std::uint8_t port) {
        const CSafeString route = router.m_topologyId.ToHALFormatString();
        log.Info("Performing lane bonding on %s port %d.", route.get(), static_cast<int>(port));
        if (!ConnectionManager::laneBonding(route.get(), port, bonding)) {
            if (bonding == LANE_BONDING_VERIFY)
                DoThrow<ZelRunTimeException>("Lane bonding failed.");
            log.Info("Warning:  lane bonding failed.");
        }
        FlushOutput(true);
    };
    if (isExerciser != NOT_EXERCISER) {
        for (Router* router : m_routers) {
            const std::vector<std::uint8_t> adapters = router->getActiveDownstreamAdapters(EXERCISER_NO_DELAY);
            for (const std::uint8_t port : adapters)
                bond(*router, port);
        }
        return 0;
    }
    for (Router* router : m_routers) {
        const std::vector<std::uint8_t> adapters = router->getActiveDownstreamAdapters(EXERCISER_NO_DELAY);
        if (!adapters.empty()) {
            bond(*router, adapters.front());
            break;
        }
    }
    return 0;
}
