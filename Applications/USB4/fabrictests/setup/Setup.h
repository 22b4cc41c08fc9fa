#pragma once
// The cabled test bed of one test: the routers of its set-up type by role and
// how they hang together, built without touching hardware, then enumerated
// from the host router through the connection manager; link-mode changes of
// one link or of the whole topology; the texts of set-up types, roles and
// link-mode values.
#include "fabrictests/core/SetupOptions.h"
#include "fabrictests/setup/ConnectionManagerWords.h"
#include "fabrictests/setup/SetupRouter.h"
#include "fabrictests/setup/SetupAdapter.h"
#include "fabrictests/setup/SetupTypes.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/packets/RouteString.h"
#include "fabricsvc/texts/USB4Values.h"
#include "groundwork/TestStatus.h"

#include <cstdint>
#include <vector>

// Whether the set-up's lane bonding treats the links as exerciser links.
enum IsExerciser : std::uint32_t
{
    NOT_EXERCISER = 0,
    IS_EXERCISER = 1,
};

class Setup
{
public:
    // Throws CTestSuiteException "Internal error:  unknown setup type %s" for
    // a type without a fixed topology (see the set-up construction table).
    explicit Setup(SETUP_TYPE type);
    // Deletes every router.
    ~Setup();
    Setup(const Setup&) = delete;
    Setup& operator=(const Setup&) = delete;

    // The first router of that role; throws "%s Router not found".
    Router& getRouter(SETUP_ROUTER_ROLE role);
    Router& getRUTPartnerRouter();
    RouteString getRUTTopologyID();
    // The parent-side adapter of the router's first connected router; throws
    // "No connected routers found.".
    std::uint8_t getAdapterNumberForConnectedRouter(Router& router);
    // One router in hardware.
    void enumerateRouter(const RouteString& route, ExerciserDelay delay, WaitForRouterReady waitReady,
                         EUSB4Version version, DisableTimeSyncDuringEnumeration disableTimeSync);
    // A router of the model and everything below it.
    void enumerate(Router* router, const RouteString& route, std::uint8_t depth, ActiveAdapters active,
                   ExerciserDelay delay, WaitForRouterReady waitReady, EUSB4Version version,
                   DisableTimeSyncDuringEnumeration disableTimeSync);
    // The whole model from the root; 0.
    int enumerateTopology(ActiveAdapters active, ExerciserDelay delay, WaitForRouterReady waitReady,
                          EUSB4Version version, DisableTimeSyncDuringEnumeration disableTimeSync);
    // After a link change; false (with a failure line) when the link is missing.
    bool reEnumerateChildRouter(Router* parent, Router* child);
    // Discovery of the routers of set-up type 66.
    void buildRoutersFromHardware();
    void enumerateAndCreate(Router* router, RouteString& route, std::uint8_t depth);
    // Bonds the lanes of the set-up's active links; 0.
    int performLaneBonding(LaneBonding bonding, IsExerciser isExerciser);

    // Changes the mode of the link from dfp to ufp; adapter 0 means dfp's first
    // active downstream adapter. Requirement failures found while validating
    // are logged; 0x80000000 when dfp has no active downstream adapter.
    TEST_STATUS setTargetLinkMode(Router& dfp, Router& ufp, SetupAdapter::TargetLinkMode mode,
                                  SetupAdapter::RSFECMode rsfec, bool& supported, ValidateLinkMode validate,
                                  ActiveAdapters active, const std::uint8_t& adapter, EUSB4Version version,
                                  bool* asymmetric);
    // Every link below the router, depth first, without validation.
    void configureDFPLinkMode(Router* router, SetupAdapter::TargetLinkMode mode, SetupAdapter::RSFECMode rsfec);
    void configureTopologyLinkMode(SetupAdapter::TargetLinkMode mode, SetupAdapter::RSFECMode rsfec);
    // A symmetric speed and width on every link, validated; stops at the
    // first link that cannot take it.
    TEST_STATUS performLinkConfiguration(SetupAdapter::TargetLinkSpeed speed, SetupAdapter::TargetLinkWidth width,
                                         bool& supported);

    bool isExerciserSetupType() const;
    SETUP_ROUTER_ROLE getRouterTypeUnderTest() const;
    // The set-up type's name; the DC_ name for usage 3; "Unknown setup type"
    // for the unnamed values and those above 67.
    static const char* SetupTypeString(SETUP_TYPE type, AnalyzerUsageType usage);
    // The own type's name with its derived usage (never a DC_ name).
    const char* SetupTypeString() const;
    // "Host", "Device", "Hub", "Interdomain host", "Exerciser", or "Unknown router type".
    static const char* RouterRoleString(SETUP_ROUTER_ROLE role);

    // "unknown link speed" / "unknown link width" for values without a text.
    static const char* supportedLinkSpeedString(SetupAdapter::SupportedLinkSpeed speed);
    static const char* targetLinkSpeedString(SetupAdapter::TargetLinkSpeed speed);
    static const char* currentLinkSpeedString(SetupAdapter::CurrentLinkSpeed speed);
    static const char* supportedLinkWidthString(SetupAdapter::SupportedLinkWidth width);
    static const char* targetLinkWidthString(SetupAdapter::TargetLinkWidth width);
    static const char* currentLinkWidthString(SetupAdapter::CurrentLinkWidth width);

    SETUP_TYPE m_setupType;
    // The first router of m_routers; null while there is none.
    Router* m_hostRouter;
    // Every router, owned, in creation order.
    std::vector<Router*> m_routers;
    SetupAdapter::Names m_names;
};
