#pragma once
// One USB4 router of a test set-up: its role, its route string once it is
// enumerated, its depth, the routers cabled below it, and its own connection
// manager for the active-link queries. Per-router operations of enumeration,
// port reset, link mode and CLx states. The tunnelling routers derive from it
// and are built as copies of a set-up router.
#include "fabrictests/setup/ConnectionManagerWords.h"
#include "fabrictests/setup/SetupAdapter.h"
#include "fabrictests/setup/SetupTypes.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/packets/RouteString.h"
#include "fabricsvc/texts/USB4Values.h"
#include "groundwork/TestStatus.h"

#include <cstdint>
#include <vector>

class Router
{
public:
    Router(SETUP_ROUTER_ROLE role, std::uint8_t depth);
    // A fresh router that takes the route, role, depth, enumerate switch and reset wait.
    Router(const Router& other);
    // Empties the connected routers and takes the same five members.
    Router& operator=(const Router& other);
    virtual ~Router();

    void connectRouter(Router* child, std::uint8_t parentAdapter);
    void setParentRouterDFPAdapterNumber(std::uint8_t adapter);
    // The lane-0 adapters with a connected router, in ascending order; the
    // list is the connection manager's and valid until the next query.
    const std::vector<std::uint8_t>& getActiveDownstreamAdapters(ExerciserDelay delay);
    const std::vector<std::uint8_t>& retrieveAdapters() const;
    // Appends the USB3 Gen X downstream adapters; 0.
    int getUSB3DownAdapters(std::vector<std::uint8_t>& out, bool passive);
    // Sets Valid on every USB3 downstream adapter; 0.
    int setUSB3Valid();
    // Clears Lock on both lane adapters of the port.
    void unlockPort(std::uint8_t port);
    // Resets one downstream port and waits as m_resetWait says; 0.
    int resetAdapter(std::uint8_t port);
    // resetAdapter for every active downstream port; 0.
    int resetDownstreamAdapters();
    std::uint8_t getUpstreamAdapter();
    // Throws when the adapter has no capability with that ID.
    std::uint16_t getAdapterCapabilityOffset(std::uint8_t adapter, ECapabilityID id);
    // Major version in the low byte, minor in the high byte.
    std::uint16_t readUSB4Version(bool log) const;
    // The first connected exerciser at most maxHops levels deeper, or null.
    Router* findConnectedExerciser(std::uint8_t maxHops);

    // Link mode of the lane adapter pair adapter / adapter + 1.
    bool IsLinkModeSupported(std::uint8_t adapter, SetupAdapter::TargetLinkMode mode);
    // False, writing nothing, when the mode is not supported.
    bool setTargetLinkMode(std::uint8_t adapter, SetupAdapter::TargetLinkMode mode, SetupAdapter::RSFECMode rsfec);
    // Fastest first.
    void getSupportedLinkSpeeds(std::uint8_t adapter, std::vector<SetupAdapter::SupportedLinkSpeed>& speeds);
    void getCurrentLinkMode(std::uint8_t adapter, SetupAdapter::CurrentLinkMode& mode,
                            SetupAdapter::RSFECMode& rsfec, unsigned int& bondingEnabled,
                            unsigned int& tbt3CompatibleMode);

    // CLx states of the lane adapter pair; 0x80000000 for a null record or an
    // unsupported state.
    TEST_STATUS getSupportedCLxStates(std::uint8_t adapter, SetupAdapter::CLxStates* states);
    TEST_STATUS getCurrentCLxStates(std::uint8_t adapter, SetupAdapter::CLxStates* states);
    // Writes the one adapter given.
    TEST_STATUS setCLxStates(std::uint8_t adapter, SetupAdapter::CLxStates states, bool pmSecondary);
    TEST_STATUS setCL0sSleepState(std::uint8_t adapter, bool set, bool* supported);
    TEST_STATUS setCL1SleepState(std::uint8_t adapter, bool set, bool* supported);
    TEST_STATUS setCL2SleepState(std::uint8_t adapter, bool set, bool* supported);
    TEST_STATUS setPMSecondary(std::uint8_t adapter, bool value);
    void setHiFiUnidirectionForCL0s(std::uint8_t adapter, bool enable);

    ConnectionManager m_connectionManager;
    SETUP_ROUTER_ROLE m_role;
    // Cabled below this router, in connection order; owned by the set-up.
    std::vector<Router*> m_connectedRouters;
    RouteString m_topologyId;
    std::uint8_t m_depth;
    // The parent's downstream port through which this router hangs; 0 unknown.
    std::uint8_t m_parentDFPAdapter;
    // Off: the set-up's enumeration leaves this router and its subtree alone.
    bool m_enumerate;
    // After a port reset: 0 poll for CL0, 1 no wait, 2 wait the CL0 transition time.
    std::int32_t m_resetWait;
    // The lane bonding of an exerciser link (Setup::setTargetLinkMode).
    LaneBonding m_laneBonding;
    // Used instead of the requested RS-FEC mode on an exerciser link.
    SetupAdapter::RSFECMode m_rsfecMode;
    SetupAdapter::Names m_names;
};

// One adapter of an active-adapter list: a failure line and 255 for an empty
// list, a warning when there are several (the first is taken).
std::uint8_t GetActiveAdapterFromList(const std::vector<std::uint8_t>& adapters);
