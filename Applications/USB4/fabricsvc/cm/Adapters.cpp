// The adapters of a router as the connection manager meets them: the
// downstream lane adapters with routers behind them, lane states and CL0,
// lane disable and enable, the downstream port reset and the host router reset.
#include "fabricsvc/cm/ConnectionManager.h"

#include "cm/internal/AdapterFields.h"
#include "cm/internal/CmAccess.h"
#include "cm/internal/RouterFields.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"
#include "hostchecks/common/Delays.h"

using namespace cmregs;

namespace {

// The pause before each adapter the connected-port search reads.
constexpr unsigned kScanPauseMs = 20;
// Longest wait for the Lock bit after Downstream Port Reset has been set.
constexpr std::uint64_t kLockTimeoutMs = 500;
constexpr unsigned kHostRouterResetPauseMs = 1;
// Host interface version 2.0 and later can reset the host router.
constexpr BitField kHostInterfaceVersion{16, 8};
// Compared with bits 23:16 of the capabilities register: 0x00400000 yields 0x40 and passes,
// 0x00200000 yields 0x20 and does not.
constexpr std::uint32_t kHostInterfaceVersion2 = 0x40;

// Plug-event processing stays off while a lane is switched, whatever happens.
class PlugEventsPaused
{
public:
    PlugEventsPaused() { HALSetAllowPlugEventProcess(false); }
    // Processing is turned on outright, not put back to an earlier setting, so an inner pause
    // would end an outer one early.
    ~PlugEventsPaused() { HALSetAllowPlugEventProcess(true); }
    // A copy would have a destructor of its own and switch processing back on while the original
    // still stands.
    PlugEventsPaused(const PlugEventsPaused&) = delete;
    PlugEventsPaused& operator=(const PlugEventsPaused&) = delete;
};

void WriteLaneDisable(const CSafeString& route, std::uint8_t adapter, int laneCapability, bool disable)
{
    // The pause lasts until the function returns, so it covers the whole register write and also
    // ends if that write throws.
    const PlugEventsPaused paused;
    // laneCapability is the offset of the adapter's lane capability, and the disable bit is in the
    // register at LANE_ADP_CS_1 from there.
    cm::WriteFlag(route.get(), adapter, cm::kAdapterSpace, static_cast<unsigned short>(laneCapability + LANE_ADP_CS_1),
                  LANE_ADP_CS_1_LD, disable);
}

// The lane capability of a lane adapter; none for an adapter that is no lane
// adapter or does not exist.
std::optional<USB4_CAPABILITY> LaneCapabilityOf(const char* route, std::uint8_t adapter)
{
    // An address error means there is no such adapter and is an ordinary answer here. Any other
    // failure throws, so a broken read is not mistaken for a missing lane.
    const cm::CodedRead type = cm::ReadCoded(route, adapter, cm::kAdapterSpace, ADP_CS_2);
    if (type.code == ERR_ADDR)
        return std::nullopt;
    if (!type.ok())
        DoThrow<ZelRunTimeException>("HAL Error: Failed to read from: route %s, cs PORT, adapter %u, offset %u: %s",
                                     route, static_cast<unsigned>(adapter), static_cast<unsigned>(ADP_CS_2),
                                     cm::Description(type.code));
    if (ADP_CS_2_TYPE.Get(type.value) != ADAPTER_TYPE_LANE)
        return std::nullopt;
    return cm::AdapterCapability(route, adapter, LANE_CAPABILITY);
}

} // namespace

ConnectionManager::ConnectionManager() : m_Adapters(std::make_unique<std::vector<std::uint8_t>>()) {}

ConnectionManager::~ConnectionManager() = default;

// Gives the result of the last getConnectedRouterAdapters call on this object, or an empty list
// before the first.
const std::vector<std::uint8_t>& ConnectionManager::retrieveAdapters() const { return *m_Adapters; }

const std::vector<std::uint8_t>& ConnectionManager::getConnectedRouterAdapters(const char* route, bool passive,
                                                                               ExerciserDelay delay)
{
    // The vector is reused, so a reference returned by an earlier call shows the new result from
    // here on.
    m_Adapters->clear();
    // A null route is passed on as empty text, so no view is built from a null pointer.
    const sv_wrapper view = route != nullptr ? sv_wrapper(route) : sv_wrapper("");
    for (unsigned start = 1; start <= RouteString::MAX_ADAPTER_NUMBER;) {
        const std::uint8_t found = getConnectedRouterPort(view, passive, static_cast<std::uint8_t>(start), delay, nullptr);
        if (found == NO_ADAPTER)
            break;
        m_Adapters->push_back(found);
        // The next search begins just past the adapter found. With routers behind adapters 1 and 3
        // the starts are 1, 2 and 4, and the third search returns NO_ADAPTER. The sum is unsigned
        // int, so it does not wrap at 255.
        start = found + 1u;
    }
    return *m_Adapters;
}

std::uint8_t ConnectionManager::getConnectedRouterPort(sv_wrapper routeView, bool passive, std::uint8_t start,
                                                       ExerciserDelay delay, std::uint8_t* skipped)
{
    const CSafeString routeText = cm::RouteText(routeView);
    char const* route = routeText.get();
    const std::uint32_t cs1 = cm::ReadRouter(route, ROUTER_CS_1, passive, delay);
    // The upstream adapter leads back towards the host, so the loop leaves it out; what is sought
    // lies downstream.
    const std::uint32_t upstream = ROUTER_CS_1_UPSTREAM_ADAPTER.Get(cs1);
    const std::uint32_t maxAdapter = ROUTER_CS_1_MAX_ADAPTER.Get(cs1);
    std::uint8_t passed = 0;
    // The last adapter is included. A start above it skips the loop and gives NO_ADAPTER.
    for (unsigned a = start; a <= maxAdapter; ++a) {
        if (a == upstream)
            continue;
        const auto adapter = static_cast<std::uint8_t>(a);
        cm::Flush();
        delayms(kScanPauseMs);
        const cm::CodedRead type = cm::ReadCoded(route, adapter, cm::kAdapterSpace, ADP_CS_2, passive);
        // Adapter numbers may have gaps, so an address error moves on to the next one, while any
        // other error ends the search with an exception.
        if (type.code == ERR_ADDR)
            continue;
        if (!type.ok())
            DoThrow<ZelRunTimeException>("HAL Error: Failed to read from: route %s, cs PORT, port %u, offset %u: %s",
                                         route, a, static_cast<unsigned>(ADP_CS_2), cm::Description(type.code));
        // The type test comes first because isPrimaryPort reads the adapters from 1 upwards again
        // on every call. The second lane of a port is passed over, so a port is reported once, by
        // its first lane.
        if (ADP_CS_2_TYPE.Get(type.value) != ADAPTER_TYPE_LANE || !ConfigurationSpaceAccess::isPrimaryPort(adapter, route, delay))
            continue;
        delayms(kScanPauseMs);
        const std::uint32_t cs1Adapter = cm::Read(route, adapter, cm::kAdapterSpace, ADP_CS_1, passive, delay);
        USB4_CAPABILITY lane;
        ConfigurationSpaceAccess::getCapability(route, adapter, cm::kAdapterSpace, lane,
                                                static_cast<unsigned short>(ADP_CS_1_NEXT_CAP.Get(cs1Adapter)),
                                                LANE_CAPABILITY, passive);
        // Nothing is connected in these two states. The port counts towards skipped, which other
        // adapter types and second lanes do not.
        if (lane.adapterState == ADAPTER_STATE_DISABLED || lane.adapterState == ADAPTER_STATE_CLD) {
            ++passed;
            continue;
        }
        if (lane.adapterState == ADAPTER_STATE_TRAINING) {
            cm::Log().Write(TEST_STATUS_PASS, "Connected Port is training, waiting for port to enter CL0...");
            cm::Flush();
            // The result is not looked at: the adapter is returned even if CL0 is not reached in
            // time, and pollForCL0 has logged the state by then.
            pollForCL0(routeView, adapter);
        }
        // Written only when an adapter is found; with NO_ADAPTER the caller's variable keeps its
        // value.
        if (skipped != nullptr)
            *skipped = passed;
        return adapter;
    }
    return NO_ADAPTER;
}

EAdapterState ConnectionManager::getLaneAdapterState(const char* route, std::uint8_t adapter)
{
    const std::optional<USB4_CAPABILITY> lane = LaneCapabilityOf(route, adapter);
    // NO_ADAPTER stands in for the state when the adapter is missing or is not a lane adapter, so
    // callers must test for it before using the value as a state.
    return static_cast<EAdapterState>(lane ? lane->adapterState : NO_ADAPTER);
}

std::optional<USB4_CAPABILITY> ConnectionManager::getLaneAdapterCapability(const char* route, std::uint8_t adapter)
{
    return LaneCapabilityOf(route, adapter);
}

bool ConnectionManager::pollForCL0(sv_wrapper routeView, std::uint8_t adapter)
{
    const CSafeString routeText = cm::RouteText(routeView);
    char const* route = routeText.get();
    const auto limit = static_cast<unsigned>(TRANSITION_TO_CL0);
    cm::Log().Write(TEST_STATUS_PASS, "Polling %s Adapter %u for CL0 for %u ms...", route, static_cast<unsigned>(adapter),
                    limit);
    cm::Flush();
    Usb4Helper()->PrintDebugTimer("Before wait for CL0");
    const std::uint64_t start = cm::NowMs();
    const std::uint64_t deadline = start + TRANSITION_TO_CL0;
    std::uint64_t t = start;
    int state = -1;
    for (;;) {
        // The clock is read before the state, so a state read begun by the deadline still counts,
        // and the state is read at least once. A return of -1 does not end the loop, so a non-lane
        // adapter is polled until time runs out.
        t = cm::NowMs();
        state = ConfigurationSpaceAccess::getUSB4PortState(adapter, route);
        if (state == ADAPTER_STATE_CL0 || t > deadline)
            break;
        cm::PollPause();
    }
    Usb4Helper()->PrintDebugTimer("After wait for CL0");
    // Measured up to the start of the last state read, so that read's own time is not included.
    const auto elapsed = static_cast<unsigned>(t - start);
    if (state == ADAPTER_STATE_CL0) {
        cm::Log().Write(TEST_STATUS_PASS, "%s Adapter %u is in CL0 after %u ms.", route, static_cast<unsigned>(adapter),
                        elapsed);
        return true;
    }
    cm::Log().Write(TEST_STATUS_PASS, "%s Adapter %u is not in CL0 after %u ms.  Port state = %s", route,
                    static_cast<unsigned>(adapter), elapsed,
                    CUSB4Helper::AdapterStateStr(static_cast<EAdapterState>(state)));
    return false;
}

void ConnectionManager::disableLaneDownstream(const CSafeString& route, std::uint8_t adapter, int laneCapability)
{
    WriteLaneDisable(route, adapter, laneCapability, true);
}

void ConnectionManager::enableLaneDownstream(const CSafeString& route, std::uint8_t adapter, int laneCapability)
{
    WriteLaneDisable(route, adapter, laneCapability, false);
}

void ConnectionManager::resetUSB4DownstreamFacingPort(const CSafeString& routeText, std::uint8_t adapter)
{
    char const* route = routeText.get();
    // Resetting the upstream port would cut the path to this router, so the request is logged and
    // dropped. The caller gets no error.
    if (ROUTER_CS_1_UPSTREAM_ADAPTER.Get(cm::ReadRouter(route, ROUTER_CS_1)) == adapter) {
        cm::Log().Write(TEST_STATUS_PASS,
                        "CM Error: ConnectionManager::resetUSB4DownstreamFacingPort(): Port %u in topology ID %s, is "
                        "upstream port, skipping reset",
                        static_cast<unsigned>(adapter), route);
        return;
    }
    const USB4_CAPABILITY port = cm::AdapterCapability(route, adapter, USB4_PORT_CAPABILITY);
    // The reset bit is in a register of the USB4 port capability, so its offset counts from where
    // that capability was found.
    const auto dpr = static_cast<unsigned short>(port.offset + PORT_CS_19);
    cm::WriteFlag(route, adapter, cm::kAdapterSpace, dpr, PORT_CS_19_DPR, true);
    // The port is reset while DPR is set; the router locks the adapter once it has been.
    const std::uint64_t deadline = cm::NowMs() + kLockTimeoutMs;
    // Lock is read before the clock is checked, so a bit that is already set ends the wait without
    // a pause.
    while (ADP_CS_4_LOCK.Get(cm::Read(route, adapter, cm::kAdapterSpace, ADP_CS_4)) == 0) {
        if (cm::NowMs() > deadline) {
            cm::Log().Write(TEST_STATUS_FAIL, "%s Adapter %u: the Lock bit was not set within %u ms of Downstream Port Reset.",
                            route, static_cast<unsigned>(adapter), static_cast<unsigned>(kLockTimeoutMs));
            // Leaves the loop but not the function, so DPR is still cleared below and the port is
            // not held in reset after a timeout.
            break;
        }
        cm::PollPause();
    }
    cm::WriteFlag(route, adapter, cm::kAdapterSpace, dpr, PORT_CS_19_DPR, false);
}

void ConnectionManager::hostRouterReset(sv_wrapper)
{
    try {
        unsigned int capabilities = 0;
        HALGetHostInterfaceCapabilities(&capabilities);
        if (kHostInterfaceVersion.Get(capabilities) < kHostInterfaceVersion2) {
            cm::Log().Write(TEST_STATUS_PASS, "Host Interface Version Is Lower Than 2.0, Host Router Reset Not Supported.");
            // An old interface returns normally with nothing reset, so the absence of an exception
            // does not prove that a reset took place.
            return;
        }
        unsigned short rings = 0;
        HALGetTotalPaths(&rings);
        // Transmit rings 0 to rings - 1 are disabled, followed by a short pause, before the reset
        // is requested.
        for (unsigned short ring = 0; ring < rings; ++ring)
            HALDisableRing(RingID{RingID::TRANSMIT, ring});
        delayms(kHostRouterResetPauseMs);
        HALResetHostRouter();
        // The reset counts as done only once this poll succeeds. A timeout throws into the handler
        // below, as do ZelRunTimeException failures from the calls before it.
        if (!HALpollForHostRouterResetBit())
            DoThrow<ZelRunTimeException>("Router Reset bit Polling time out occured...");
    } catch (ZelRunTimeException const& failure) {
        // The specific cause goes to the log here, because the exception that reaches the caller
        // carries just the general message.
        cm::Log().Write(TEST_STATUS_ERROR, "%s", failure.what());
        DoThrow<ZelRunTimeException>("HAL Error: Reset Host Router failed.");
    }
}
