// A DP test's set-up and its undoing: the routers that hold the DP IN and DP
// OUT adapters and form the tested link by set-up type, enumeration in two
// stages, the link's speed (no faster than the analyzer records) and the
// bandwidth it offers for tunnelling, and the TMU mode DP tunnelling needs.
#include "fabrictests/dptunnelling/DPTunneling.h"

#include "fabrictests/core/SetupOptions.h"
#include "fabrictests/dptunnelling/DPAccess.h"
#include "fabrictests/dptunnelling/DPLog.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabrictests/procedures/TMUModes.h"
#include "fabrictests/setup/SupportedSpeed.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

#include <algorithm>
#include <array>

namespace {

// Used by initSingleEndpointTest alone, between two clearings of the receive ring, so that packets
// arriving during the wait are dropped as well.
constexpr std::uint32_t kSettleAfterEnumerationMs = 1000;

// One row for each supported set-up type. initTest copies the four roles into the fixture, and
// every later lookup of a DP router goes through those copies.
struct DPRoles
{
    SETUP_TYPE type;
    SETUP_ROUTER_ROLE dpIn;
    SETUP_ROUTER_ROLE dpOut;
    SETUP_ROUTER_ROLE dfp;
    SETUP_ROUTER_ROLE ufp;
    // True where the tested link joins two devices below the compliant host. initTest then picks
    // initDevice3rdHopTest, which tracks three routers instead of two.
    bool deviceThirdHop;
};
// A type without a row makes initTest throw. Keep the array size equal to the number of rows:
// std::array accepts fewer initialisers and zero-fills the rest, and such a row would match a
// set-up type of value 0.
constexpr std::array<DPRoles, 10> kDPRoles = {{
    {DC_HOST_DFP1_DPIN_01, ROLE_HOST_UUT, ROLE_DEVICE_COMPLIANT, ROLE_HOST_UUT, ROLE_DEVICE_COMPLIANT, false},
    {DC_HOST_DFP1_DPIN_02, ROLE_HOST_UUT, ROLE_DEVICE_COMPLIANT, ROLE_HOST_UUT, ROLE_DEVICE_COMPLIANT, false},
    {DC_HOST_DFP1_DPIN_07, ROLE_HOST_UUT, ROLE_DEVICE_COMPLIANT, ROLE_HOST_UUT, ROLE_DEVICE_COMPLIANT, false},
    {DC_HOST_DFP1_DPOUT_01, ROLE_DEVICE_COMPLIANT, ROLE_HOST_UUT, ROLE_HOST_UUT, ROLE_DEVICE_COMPLIANT, false},
    {DC_DEV_UFP1_DPOUT_02, ROLE_HOST_COMPLIANT, ROLE_DEVICE_UUT, ROLE_HOST_COMPLIANT, ROLE_DEVICE_UUT, false},
    {DC_DEV_UFP1_DPOUT_03, ROLE_HOST_COMPLIANT, ROLE_DEVICE_UUT, ROLE_HOST_COMPLIANT, ROLE_DEVICE_UUT, false},
    {DC_DEV_UFP1_DPOUT_04, ROLE_HOST_COMPLIANT, ROLE_DEVICE_UUT, ROLE_HOST_COMPLIANT, ROLE_DEVICE_UUT, false},
    {DC_DEV_UFP1_DPOUT_05, ROLE_HOST_COMPLIANT, ROLE_DEVICE_UUT, ROLE_HOST_COMPLIANT, ROLE_DEVICE_UUT, false},
    {DC_DEV_UFP1_DPIN_03, ROLE_DEVICE_UUT, ROLE_DEVICE_COMPLIANT, ROLE_DEVICE_COMPLIANT, ROLE_DEVICE_UUT, true},
    {DC_DEV_UFP1_DPIN_04, ROLE_DEVICE_UUT, ROLE_DEVICE_COMPLIANT, ROLE_DEVICE_COMPLIANT, ROLE_DEVICE_UUT, true},
}};

// LANE_ADP_CS_1 of the tested link: its speed and width.
constexpr BitField kCurrentSpeed{16, 4};
constexpr BitField kNegotiatedWidth{20, 6};
constexpr std::uint32_t kSpeedGen4 = 2;
constexpr std::uint32_t kSpeedGen3 = 4;
// Dword offset of LANE_ADP_CS_1 within the lane capability, added to the capability pointer before
// the read.
constexpr std::uint32_t kLaneControlDword = 1;

// Gbps the link offers for tunnelling, by its speed and width fields.
double TunnelingBandwidth(std::uint32_t speed, std::uint32_t width)
{
    // Width 4 gives 108 and width 8 gives 36; any other width, 2 included, falls through to 72.
    if (speed == kSpeedGen4)
        return width == 4 ? 108 : width == 8 ? 36 : 72;
    if (speed == kSpeedGen3)
        return width == 2 ? 36 : 18;
    // Every speed value other than the two above lands here, so an unexpected field value yields
    // the lowest figures, 18 or 9, and not an error.
    return width == 2 ? 18 : 9;
}

// Both enumeration stages use these same arguments, so the only difference between them is which
// routers have m_enumerate set.
void EnumerateSetup(Setup& setup)
{
    setup.enumerateTopology(ActiveAdapters::Expected, EXERCISER_NO_DELAY, WAIT_FOR_ROUTER_READY,
                            USB4_VERSION_SAME_AS_ROUTER, DISABLE_TIME_SYNC);
}

// The common end of both initialisations: the tested link and TMU set up for DP tunnelling.
void ConfigureLinkAndTmu(DPTunneling& fixture)
{
    // The DP routers must already be in m_dpRouters, because this call and the TMU call look them
    // up by role and throw when one is missing.
    fixture.configureUSB4Link();
    HALClearAndAckRxRing();
    fixture.setTMUModeForDPTunneling(DP_TMU_ON);
    HALClearAndAckRxRing();
    // Set last: if a step above throws, the flag keeps its earlier value, and finishTest switches
    // the TMU mode off only when it is true.
    fixture.m_testInitialized = true;
}

} // namespace

void DPTunneling::initTest(bool stopPlugEventProcessing)
{
    HALClearAndAckRxRing();
    // finishTest allows plug event processing again whether or not it was stopped here.
    if (stopPlugEventProcessing)
        HALSetAllowPlugEventProcess(false);
    const SETUP_TYPE type = m_setup.m_setupType;
    const auto roles =
        std::find_if(kDPRoles.begin(), kDPRoles.end(), [type](const DPRoles& row) { return row.type == type; });
    // An unlisted type throws before any role is stored or any router is enumerated.
    if (roles == kDPRoles.end())
        DoThrow<ZelRunTimeException>("Internal error:  Setup type (%d) not supported.", int(type));
    // The roles have to be stored before either initialiser runs, since both fetch their routers
    // through these members.
    m_dpInRouterRole = roles->dpIn;
    m_dpOutRouterRole = roles->dpOut;
    m_dfpRouterRole = roles->dfp;
    m_ufpRouterRole = roles->ufp;
    if (roles->deviceThirdHop)
        initDevice3rdHopTest();
    else
        initSingleEndpointTest();
}

// Enumerates in two stages, first with the UFP router left out and then with it, resetting the DFP
// router's downstream adapters in between. In every row that leads here the DFP router is a host,
// so the first stage covers the host alone.
void DPTunneling::initSingleEndpointTest()
{
    m_dpRouters.clear();
    DPLog().Info("\nEnumerating Host Router only...\n");
    Router& dfp = m_setup.getRouter(m_dfpRouterRole);
    Router& ufp = m_setup.getRouter(m_ufpRouterRole);
    // The flag belongs to the set-up's router and outlasts the call, so it must be true again
    // before the second enumeration.
    ufp.m_enumerate = false;
    EnumerateSetup(m_setup);
    dfp.resetDownstreamAdapters();
    DPLog().Info("\nEnumerating complete setup...\n");
    ufp.m_enumerate = true;
    EnumerateSetup(m_setup);
    HALClearAndAckRxRing();
    FlushOutput(true);
    DPWaitMs(kSettleAfterEnumerationMs);
    HALClearAndAckRxRing();
    // The DP routers are built from the set-up's routers only after the complete enumeration, and
    // before ConfigureLinkAndTmu, which searches for them.
    m_dpRouters.push_back(std::make_unique<DPTunnelingRouter>(dfp));
    m_dpRouters.push_back(std::make_unique<DPTunnelingRouter>(ufp));
    ConfigureLinkAndTmu(*this);
}

// Same two stages for a link between two devices. Both of its ends are held back at first, and the
// reset is done on the compliant host, not on the DFP router.
void DPTunneling::initDevice3rdHopTest()
{
    m_dpRouters.clear();
    DPLog().Info("\nEnumerating Host Router only...\n");
    Router& dfp = m_setup.getRouter(m_dfpRouterRole);
    Router& ufp = m_setup.getRouter(m_ufpRouterRole);
    Router& host = m_setup.getRouter(ROLE_HOST_COMPLIANT);
    dfp.m_enumerate = false;
    ufp.m_enumerate = false;
    EnumerateSetup(m_setup);
    host.resetDownstreamAdapters();
    DPLog().Info("\nEnumerating complete setup...\n");
    dfp.m_enumerate = true;
    ufp.m_enumerate = true;
    EnumerateSetup(m_setup);
    // The host is tracked too, although none of the four stored roles names it for these set-up
    // types; getDPRouter(ROLE_HOST_COMPLIANT) can therefore find it.
    m_dpRouters.push_back(std::make_unique<DPTunnelingRouter>(host));
    m_dpRouters.push_back(std::make_unique<DPTunnelingRouter>(dfp));
    m_dpRouters.push_back(std::make_unique<DPTunnelingRouter>(ufp));
    ConfigureLinkAndTmu(*this);
}

// Picks the speed from the router under test, configures the link at width x2, then reads the
// result back from the DFP router. The bandwidth therefore follows what the link reports and not
// what was requested.
void DPTunneling::configureUSB4Link()
{
    Router& rut = m_setup.getRouter(m_setup.getRouterTypeUnderTest());
    std::uint8_t lane = 0;
    if (isUFPSetupType(m_setup.m_setupType)) {
        lane = rut.getUpstreamAdapter();
    } else {
        const std::vector<std::uint8_t>& active = rut.getActiveDownstreamAdapters(EXERCISER_NO_DELAY);
        // Calling front() on an empty vector is undefined, so a router without an active
        // downstream adapter ends the test here.
        if (active.empty())
            DoThrow<ZelRunTimeException>("No active downstream adapter on %s.",
                                         rut.m_topologyId.ToHALFormatString().get());
        lane = active.front();
    }
    std::vector<SetupAdapter::SupportedLinkSpeed> speeds;
    rut.getSupportedLinkSpeeds(lane, speeds);
    const SetupAdapter::TargetLinkSpeed target = FirstSupportedTargetSpeed(speeds);
    // Without an initialised analyzer the limit is the highest generation. The comparison below
    // and std::min both rely on the enumerators rising with speed.
    const SetupAdapter::TargetLinkSpeed analyzer =
        m_analyzerInitialized ? m_analyzer.getAnalyzerSpeed(ANALYZER_PRIMARY) : SetupAdapter::TARGET_SPEED_MAX_GEN;
    // The lowered speed is logged with the abort status, yet the method carries on and configures
    // the link at the analyzer's speed.
    if (analyzer < target) {
        SetupAdapter::Names& names = rut.m_names;
        DPLog().Write(TEST_STATUS_ABORT, "Analyzer does not support %s Speed. Link will be configured at %s speed.",
                      names.m_targetLinkSpeedNames[target], names.m_targetLinkSpeedNames[analyzer]);
    }
    bool configured = false;
    m_setup.performLinkConfiguration(std::min(target, analyzer), SetupAdapter::TARGET_WIDTH_X2, configured);
    if (!configured)
        DoThrow<ZelRunTimeException>("\nFailed to configure Target Link Speed.");
    const DPTunnelingRouter& dfp = *getDPRouter(m_dfpRouterRole);
    const std::uint8_t connected =
        ConnectionManager::getConnectedRouterPort(dfp.m_routeString.get(), false, 1, EXERCISER_NO_DELAY, nullptr);
    const unsigned char capability = findCapabilityPointer(dfp.m_routeString.get(), connected, LANE_CAPABILITY);
    unsigned int laneControl = 0;
    HALReadDwordFromUSB4ConfigurationSpace(dfp.m_routeString.get(), connected, "PORT",
                                           static_cast<unsigned short>(capability + kLaneControlDword), &laneControl,
                                           PASSIVE_PROCESS, EXERCISER_NO_DELAY);
    // Example: a dword of 0x00240000 holds speed 4 and width 2, which gives 36 Gbps.
    m_maxTunnelingBandwidth = TunnelingBandwidth(kCurrentSpeed.Get(laneControl), kNegotiatedWidth.Get(laneControl));
    DPLog().Info("Max Tunneling Bandwidth = %.02f Gbps", m_maxTunnelingBandwidth);
}

void DPTunneling::setTMUModeForDPTunneling(EDPTunnelingTMUMode mode)
{
    const DPTunnelingRouter& dfp = requireDPRouter(m_dfpRouterRole, "Could not find DFP Router.");
    const DPTunnelingRouter& ufp = requireDPRouter(m_ufpRouterRole, "Could not find UFP Router.");
    // Only the low byte of the version counts, and both ends must reach 2. With 2 on one side and
    // 1 on the other, DP_TMU_ON selects TMU_MODE_HIFI_BI.
    const bool bothVersion2 = (dfp.readUSB4Version(true) & 0xFF) >= 2 && (ufp.readUSB4Version(true) & 0xFF) >= 2;
    ESupportedTMUModes tmu = TMU_MODE_OFF;
    if (mode == DP_TMU_ON)
        tmu = bothVersion2 ? TMU_MODE_HIFI_ENHANCED_UNI : TMU_MODE_HIFI_BI;
    // For the two third-hop types the DFP router is a device, so the mode is set with the hub type
    // instead of the host type.
    const SETUP_TYPE type = m_setup.m_setupType == DC_DEV_UFP1_DPIN_03 || m_setup.m_setupType == DC_DEV_UFP1_DPIN_04
                                ? DC_HUB_DFP1
                                : DC_HOST_DFP1;
    setTMUMode(type, dfp.m_routeString.get(), ufp.m_routeString.get(), tmu);
}

// Undoes only what the flags say was done, so it also suits a test that stopped halfway. Paths go
// first, then the TMU mode they run under, and the analyzer last.
void DPTunneling::finishTest(sv traceName)
{
    HALSetAllowPlugEventProcess(true);
    if (m_firstPathUp) {
        DPLog().Info("Test exit cleanup:  tearing down path.\n");
        tearDownDPPath(DP_FIRST_ADAPTERS, DP_FIRST_PATH);
    }
    if (m_secondPathUp) {
        DPLog().Info("Test exit cleanup:  tearing down second path.\n");
        tearDownDPPath(DP_SECOND_ADAPTERS, DP_SECOND_PATH);
    }
    if (m_testInitialized) {
        setTMUModeForDPTunneling(DP_TMU_OFF);
        // Cleared so that another call does not switch the TMU mode off again; that step needs the
        // DP routers.
        m_testInitialized = false;
    }
    // Skipped when the test has already called closeAnalyzer, which clears the flag; traceName is
    // then unused.
    if (m_analyzerInitialized)
        closeAnalyzer(traceName);
}
