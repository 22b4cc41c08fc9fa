#pragma once
// ConnectionManager: the connection-manager services with which tests bring
// USB4 routers up, all through the HAL's configuration-space, ring and reset
// functions: router enumeration and the adapters behind which routers hang;
// lane bonding, path hops and credits; the TMU and time synchronisation; and
// dumps of configuration spaces into the log. Routers are named by the HAL
// text of their route string ("0 0 0 0 0 3 1"). Only the adapter search of
// getConnectedRouterAdapters uses an instance; every other operation is static.
//
// Its process-wide values are set apart: the USB4 helper sets one of them
// before any connection-manager work runs.

#include "fabricsvc/capability/ConfigurationSpaceAccess.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/texts/USB4Values.h"
#include "groundwork/SafeString.h"
#include "groundwork/SvWrapper.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// 0: wait for Router Ready after enumeration; any other value: do not.
enum WaitForRouterReady : std::uint32_t
{
    WAIT_FOR_ROUTER_READY = 0,
    DO_NOT_WAIT_FOR_ROUTER_READY = 1,
};

// 0: disable the router's time sync after enumeration; any other value: leave it.
enum DisableTimeSyncDuringEnumeration : std::uint32_t
{
    DISABLE_TIME_SYNC = 0,
    KEEP_TIME_SYNC = 1,
};

enum LaneBonding : std::int32_t
{
    LANE_BONDING_VERIFY = 0,    // bond and check the negotiated width
    LANE_BONDING_NO_VERIFY = 1, // bond without checking
    LANE_BONDING_NONE = 2,      // refused with an internal error, then as 1
};

class ConnectionManager
{
public:
    // Written into a router's Notification Timeout field at enumeration.
    static constexpr std::uint8_t NOTIFICATION_TIMEOUT = 255;
    // Milliseconds allowed for a link to reach CL0; the setting "CL0TransitionTimer" replaces it.
    static std::uint64_t TRANSITION_TO_CL0;
    static constexpr std::uint64_t DEFAULT_TRANSITION_TO_CL0 = 6500;
    // An adapter number that names none (searches that found nothing, states of non-lane adapters).
    static constexpr std::uint8_t NO_ADAPTER = 255;

    ConnectionManager();
    ~ConnectionManager();
    ConnectionManager(const ConnectionManager&) = delete;
    ConnectionManager& operator=(const ConnectionManager&) = delete;

    // Router enumeration and adapters.
    const std::vector<std::uint8_t>& retrieveAdapters() const;
    // The downstream lane 0 adapters with a router behind them (refilled by every call).
    const std::vector<std::uint8_t>& getConnectedRouterAdapters(const char* route, bool passive,
                                                                ExerciserDelay delay);
    // The first such adapter from `start` on, or NO_ADAPTER; `skipped` (may be null)
    // receives how many lane 0 adapters were passed as disabled or in CLd.
    static std::uint8_t getConnectedRouterPort(sv_wrapper route, bool passive, std::uint8_t start,
                                               ExerciserDelay delay, std::uint8_t* skipped);
    static void enumerateRouter(const char* route, bool passive, ExerciserDelay delay, WaitForRouterReady wait,
                                EUSB4Version version, DisableTimeSyncDuringEnumeration timeSync);
    static void EnableProtocolTunneling(sv_wrapper route, EUSB4Version routerVersion);
    // USB4_VERSION_1_0 or USB4_VERSION_2_0 from the router's USB4 Version byte.
    static EUSB4Version getUSB4Version(const CSafeString& route);
    // Major, then minor version.
    static std::array<std::uint8_t, 2> getRouterUSB4Version(const CSafeString& route);
    // NO_ADAPTER (as a state) for an adapter that is no lane adapter or does not exist.
    static EAdapterState getLaneAdapterState(const char* route, std::uint8_t adapter);
    static std::optional<USB4_CAPABILITY> getLaneAdapterCapability(const char* route, std::uint8_t adapter);
    static bool pollForCL0(sv_wrapper route, std::uint8_t adapter);
    static void disableLaneDownstream(const CSafeString& route, std::uint8_t adapter, int laneCapability);
    static void enableLaneDownstream(const CSafeString& route, std::uint8_t adapter, int laneCapability);
    static void resetUSB4DownstreamFacingPort(const CSafeString& route, std::uint8_t adapter);
    static void hostRouterReset(sv_wrapper route);

    // Lane bonding, paths and credits.
    static bool laneBonding(sv_wrapper route, std::uint8_t adapter, LaneBonding request);
    static bool isPathEnabled(const CSafeString& route);
    static void setupPathSingleHopFull(const CSafeString& route, std::uint8_t adapter, std::uint16_t path,
                                       std::uint8_t outputAdapter, std::uint16_t outputHopId, std::uint8_t weight,
                                       std::uint8_t priority, bool counterEnable, std::uint16_t counterId, bool ifc,
                                       bool efc, bool ise, bool ese, std::uint8_t pathCredits, bool ingressFields,
                                       bool valid, bool pmPacketSupport);
    static void tearDownPathSingleHop(const CSafeString& route, std::uint8_t adapter, std::uint16_t path);
    static std::uint8_t calculatePathCredits(const char* route, std::uint8_t adapter);
    static std::uint8_t calculateLinkCredits(const char* route, std::uint8_t adapter);
    static void setLinkCredits(const char* route, std::uint8_t adapter, std::uint8_t credits);
    static void setNonFlowCredits(const char* route, std::uint8_t adapter, std::uint8_t credits);

    // Time synchronisation and the TMU: the router's.
    static void setTMUModeParameters(const CSafeString& route, std::uint16_t frequencyWindow,
                                     std::uint8_t averagingConstant);
    static void disableTMUInRouter(sv_wrapper route);
    static void setTimeDisruption(sv_wrapper route, bool disruption);
    static double getLocalTime(sv_wrapper route);
    static std::uint64_t getPostLocalTime(sv_wrapper route);
    static std::uint64_t getPostTime(sv_wrapper route);
    static void setPostLocalTime(sv_wrapper route, std::uint64_t value);
    static void setPostTime(sv_wrapper route, std::uint64_t value);
    static void setPostTimeHigh(sv_wrapper route, std::uint32_t value);
    static std::uint16_t getTSPacketInterval(const CSafeString& route);
    static void setTSPacketInterval(const CSafeString& route, std::uint16_t interval);
    static void postTime(std::uint32_t routerId, const char* route, std::uint64_t postLocalTime);
    // A lane adapter's.
    static void setDisableTimeSync(sv_wrapper route, std::uint8_t adapter, bool disable);
    static void setEnableUniDirectionalMode(sv_wrapper route, std::uint8_t adapter, bool uniDirectional);
    static bool getEnableUniDirectionalMode(sv_wrapper route, std::uint8_t adapter);
    static void setEnableEnhancedUniDirectionalMode(sv_wrapper route, std::uint8_t adapter, bool enable);
    static bool getEnableEnhancedUniDirectionalMode(sv_wrapper route, std::uint8_t adapter);
    static void setDirSwitchN(sv_wrapper route, std::uint8_t adapter, std::uint8_t n);
    static void setTMUReplenish(sv_wrapper route, std::uint8_t adapter, std::uint16_t timeout,
                                std::uint16_t threshold, std::uint8_t n);
    static void setAdapterTimeSyncInterval(sv_wrapper route, std::uint8_t adapter, std::uint16_t interval);
    static void setInterDomainTimeInitiator(const std::string& route, std::uint8_t adapter, std::uint8_t value);
    static void getInterDomainTimeInitiator(const std::string& route, std::uint8_t adapter, std::uint32_t& value);
    static void setInterDomainTimeResponder(sv_wrapper route, std::uint8_t adapter, std::uint8_t value);
    static void getInterDomainTimeResponder(const CSafeString& route, std::uint8_t adapter, std::uint32_t& value);

    // Configuration-space dumps into the log.
    static void PrintRegisters(sv_wrapper route, std::uint8_t adapter, sv_wrapper space, std::uint16_t start,
                               std::uint16_t count, sv_wrapper label);
    static void PrintRouterCS(sv_wrapper route, bool vendorCapabilities);
    static void PrintSingleAdapterCS(sv_wrapper route, std::uint8_t adapter, bool vendorCapabilities);
    static void PrintAllAdapterCS(sv_wrapper route, bool vendorCapabilities);
    static void PrintSinglePathCS(sv_wrapper route, std::uint8_t adapter);
    static void PrintAllPathCS(sv_wrapper route);
    static void PrintSingleCounterCS(sv_wrapper route, std::uint8_t adapter);
    static void PrintAllCounterCS(sv_wrapper route);
    static void PrintCS(sv_wrapper route, EUSB4ConfigurationSpace space, bool vendorCapabilities);
    static void PrintCSByAdapterType(sv_wrapper route, EUSB4AdapterType type, EUSB4ConfigurationSpace space,
                                     bool vendorCapabilities);
    static void PrintAdapterCSByAdapterType(sv_wrapper route, EUSB4AdapterType type, bool vendorCapabilities);
    static void PrintPathCSByAdapterType(sv_wrapper route, EUSB4AdapterType type);
    static void PrintCounterCSByAdapterType(sv_wrapper route, EUSB4AdapterType type);

private:
    std::unique_ptr<std::vector<std::uint8_t>> m_Adapters;
};
