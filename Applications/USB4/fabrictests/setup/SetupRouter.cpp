/*
 * Implements one router of the test bed's model: its place in the tree, and the register
 * operations on the real router at that place. Most hardware operations start by turning
 * m_topologyId into route text, so the topology ID must be right before they are called. Child
 * routers are plain pointers that a router links but does not own. Port numbers name the first
 * adapter of a lane pair, and unlocking or resetting a port also touches the adapter after it. How
 * long a reset waits for the link is set per router through m_resetWait.
 */
#include "fabrictests/setup/SetupRouter.h"

#include "fabrictests/procedures/DFPLanes.h"
#include "procedures/internal/LinkFields.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/capability/ConfigurationSpaceAccess.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/Clock.h"
#include "groundwork/DoThrow.h"

#include <chrono>

using namespace linkfields;
using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t kUsb3DownAdapterType = 0x200101;
constexpr Field kUsb3Valid = FlagAt(30);

// Values of m_resetWait. Anything other than 0 and 2 behaves like NO_WAIT, which still leaves the
// fixed pause at the end of resetAdapter.
enum ResetWait : std::int32_t
{
    POLL_FOR_CL0 = 0,
    NO_WAIT = 1,
    WAIT_TRANSITION_TIME = 2,
};

} // namespace

// By default a reset polls for CL0, and RS-FEC is on, which setTargetLinkMode enforces on
// exerciser links whatever the caller asked for.
Router::Router(SETUP_ROUTER_ROLE role, std::uint8_t depth)
    : m_role(role), m_depth(depth), m_parentDFPAdapter(0), m_enumerate(true), m_resetWait(0),
      m_laneBonding(static_cast<LaneBonding>(0)), m_rsfecMode(SetupAdapter::RSFEC_ON)
{
}

// Copies identity and reset behaviour but not the place in the tree: the copy has no children,
// parent adapter 0, a fresh connection manager and the default bonding and RS-FEC settings.
Router::Router(const Router& other)
    : m_role(other.m_role), m_topologyId(other.m_topologyId), m_depth(other.m_depth), m_parentDFPAdapter(0),
      m_enumerate(other.m_enumerate), m_resetWait(other.m_resetWait), m_laneBonding(static_cast<LaneBonding>(0)),
      m_rsfecMode(SetupAdapter::RSFEC_ON)
{
}

// Unlike the copy constructor, this keeps the target's own parent adapter, lane bonding, RS-FEC
// mode and connection manager.
Router& Router::operator=(const Router& other)
{
    // Needed because the clear below would otherwise drop the router's own children on
    // self-assignment.
    if (this == &other)
        return *this;
    // Only unlinks the children; they are not deleted, as the set-up owns them.
    m_connectedRouters.clear();
    m_topologyId = other.m_topologyId;
    m_role = other.m_role;
    m_depth = other.m_depth;
    m_enumerate = other.m_enumerate;
    m_resetWait = other.m_resetWait;
    return *this;
}

Router::~Router() = default;

// Stores the pointer without taking ownership, so the child must be non-null and outlive this
// router. The adapter number is one of this router, not of the child.
void Router::connectRouter(Router* child, std::uint8_t parentAdapter)
{
    m_connectedRouters.push_back(child);
    child->m_parentDFPAdapter = parentAdapter;
}

void Router::setParentRouterDFPAdapterNumber(std::uint8_t adapter) { m_parentDFPAdapter = adapter; }

// The reference leads into m_connectionManager. Callers that reset or enumerate while looping over
// it should take a copy.
const std::vector<std::uint8_t>& Router::getActiveDownstreamAdapters(ExerciserDelay delay)
{
    const CSafeString route = m_topologyId.ToHALFormatString();
    return m_connectionManager.getConnectedRouterAdapters(route.get(), false, delay);
}

const std::vector<std::uint8_t>& Router::retrieveAdapters() const { return m_connectionManager.retrieveAdapters(); }

// Appends to out without clearing it and returns 0 even if nothing matched, so callers test the
// list.
int Router::getUSB3DownAdapters(std::vector<std::uint8_t>& out, bool passive)
{
    for (const AdapterType& adapter : ReadAdapterTypes(m_topologyId.ToHALFormatString().get(), passive))
        if (adapter.type == kUsb3DownAdapterType)
            out.push_back(adapter.adapter);
    return 0;
}

// Returns 0 with or without adapters; the failure line in the log is the only sign that none were
// found.
int Router::setUSB3Valid()
{
    std::vector<std::uint8_t> adapters;
    getUSB3DownAdapters(adapters, false);
    ZelLogger& log = *CAppState::Log();
    if (adapters.empty()) {
        log.Fail("setUSB3Valid(): USB3 Downstream Adapters Not Found.");
        return 0;
    }
    const std::string route = m_topologyId.ToHALFormatString().get();
    for (const std::uint8_t adapter : adapters) {
        // Without an adapter capability the Valid bit sits at the first capability.
        unsigned char offset = findCapabilityPointer(route.c_str(), adapter, PROTOCOL_ADAPTER_CAPABILITY);
        if (offset == 0)
            offset = static_cast<unsigned char>(kFirstCapabilityPointer.get(ReadPort(route, adapter, ADP_CS_1)));
        log.Info("Set %s ADP_USB3_CS_0 Adapter %u %s to 1", route.c_str(), static_cast<unsigned>(adapter),
                 "Valid _V_");
        WritePortField(route, adapter, offset, kUsb3Valid, 1);
    }
    return 0;
}

// Clears the lock bit on both lanes of the port, so port must be the first of the pair: 1 unlocks
// adapters 1 and 2.
void Router::unlockPort(std::uint8_t port)
{
    const std::string route = m_topologyId.ToHALFormatString().get();
    CAppState::Log()->Info("Unlocking port %d on %s...", static_cast<int>(port), route.c_str());
    WritePortField(route, port, ADP_CS_4, kLock, 0);
    WritePortField(route, static_cast<std::uint8_t>(port + 1), ADP_CS_4, kLock, 0);
}

// Returns only after the chosen wait and a further half second. With POLL_FOR_CL0 a link that does
// not come up throws, so the return value of 0 carries no result.
int Router::resetAdapter(std::uint8_t port)
{
    const CSafeString route = m_topologyId.ToHALFormatString();
    CAppState::Log()->Info("\nResetting DFP no. %d on %s...", static_cast<int>(port), route.get());
    HALClearAndAckRxRing();
    for (const std::uint8_t lane : {port, static_cast<std::uint8_t>(port + 1)}) {
        USB4_CAPABILITY capability;
        const auto first = static_cast<unsigned short>(kFirstCapabilityPointer.get(ReadPort(route.get(), lane, ADP_CS_1)));
        ConfigurationSpaceAccess::getCapability(route.get(), lane, kPort, capability, first, LANE_CAPABILITY, false);
    }
    Usb4Helper()->PrintDebugTimer("resetAdapater before initiateDownstreamPortReset");
    initiateDownstreamPortReset(route, port);
    switch (m_resetWait) {
    case POLL_FOR_CL0:
        if (!ConnectionManager::pollForCL0(route.get(), port))
            DoThrow<ZelRunTimeException>("Lane initialization timed out.");
        break;
    case WAIT_TRANSITION_TIME:
        Clock::sleep_for(std::chrono::milliseconds(ConnectionManager::TRANSITION_TO_CL0));
        break;
    default:
        break;
    }
    // Added on top of whichever wait ran above, also for NO_WAIT.
    Clock::sleep_for(500ms);
    Usb4Helper()->PrintDebugTimer("after 500ms sleep");
    HALClearAndAckRxRing();
    return 0;
}

int Router::resetDownstreamAdapters()
{
    ZelLogger& log = *CAppState::Log();
    log.Info("\n----- Start of Reset Downstream Adapters ------\n\n");
    FlushOutput(true);
    // A copy: each reset queries nothing, but the list belongs to the connection manager.
    const std::vector<std::uint8_t> adapters = getActiveDownstreamAdapters(EXERCISER_NO_DELAY);
    // If polling times out in one reset, the exception leaves the loop and the adapters after it
    // are not reset.
    for (const std::uint8_t adapter : adapters)
        resetAdapter(adapter);
    HALClearAndAckRxRing();
    log.Info("\n----- End of Reset Downstream Adapters ------\n\n");
    FlushOutput(true);
    return 0;
}

// Reads the number from the router's own register, so the router must be reachable at its route. A
// failed read throws instead of returning an adapter number.
std::uint8_t Router::getUpstreamAdapter()
{
    const CSafeString route = m_topologyId.ToHALFormatString();
    unsigned int value = 0;
    EUSB4EventCode code = NO_ERROR;
    HALReadDwordFromUSB4ConfigurationSpace(route.get(), 0, kDevice, ROUTER_CS_1, &value, &code, false);
    if (code != NO_ERROR)
        DoThrow<ZelRunTimeException>("Error During Read From: route %s, cs DEVICE, port %u, offset %u: %s", route.get(),
                                     0u, 1u, CUSB4Helper::EventCodeDescription(code));
    return static_cast<std::uint8_t>(kUpstreamAdapter.get(value));
}

// Offset 0 stands for a missing capability and throws here, whereas setUSB3Valid falls back to the
// first capability.
std::uint16_t Router::getAdapterCapabilityOffset(std::uint8_t adapter, ECapabilityID id)
{
    const CSafeString route = m_topologyId.ToHALFormatString();
    const unsigned char offset = findCapabilityPointer(route.get(), adapter, id);
    if (offset == 0)
        DoThrow<ZelRunTimeException>("Lane Adapter Configuration Capability (%d) on adapter %d of router %s not found.",
                                     static_cast<int>(id), static_cast<int>(adapter), route.get());
    return offset;
}

std::uint16_t Router::readUSB4Version(bool log) const
{
    const CSafeString route = m_topologyId.ToHALFormatString();
    const std::array<std::uint8_t, 2> version = ConnectionManager::getRouterUSB4Version(route);
    if (log)
        CAppState::Log()->Info("USB4 Version on %s: %u.%u", route.get(), static_cast<unsigned>(version[0]),
                               static_cast<unsigned>(version[1]));
    // The first number goes into the low byte and the second into the high byte, so 2.1 becomes
    // 0x0102. Packed values do not sort by version: 1.5 gives 0x0501, which is larger than 0x0002
    // for 2.0.
    return static_cast<std::uint16_t>(version[0] | (version[1] << 8));
}

// Looks at direct children only and returns the first match, or null. Distance is the difference
// in depth: from depth 1, a child at depth 2 is one hop away and is found with maxHops 1 but not
// with 0.
Router* Router::findConnectedExerciser(std::uint8_t maxHops)
{
    for (Router* child : m_connectedRouters)
        if (static_cast<int>(child->m_depth) - static_cast<int>(m_depth) <= static_cast<int>(maxHops) &&
            isExerciserRole(child->m_role))
            return child;
    return nullptr;
}

// An empty list logs a failure and yields kNoAdapter, which callers must test for before using the
// result as a port. Several adapters are only a warning, and the first one is taken.
std::uint8_t GetActiveAdapterFromList(const std::vector<std::uint8_t>& adapters)
{
    if (adapters.empty()) {
        CAppState::Log()->Fail("No active adapters found.");
        return kNoAdapter;
    }
    if (adapters.size() > 1)
        CAppState::Log()->Warning("%u active adapters found.  Using adapter %u.",
                                  static_cast<unsigned>(adapters.size()), static_cast<unsigned>(adapters.front()));
    return adapters.front();
}
