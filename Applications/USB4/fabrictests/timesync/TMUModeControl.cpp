// Switching the TMU of the set-up on and off link by link in one of the TMU
// modes, with the router and adapter parameters each mode needs.
#include "fabrictests/timesync/TimeSync.h"

#include "internal/TimeSyncLog.h"

#include "fabrictests/timesync/TimeSyncPort.h"
#include "fabrictests/timesync/TimeSyncRouter.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

#include <chrono>

namespace {

struct TmuRouterParameters
{
    unsigned int frequencyWindow;
    unsigned int averageConstant;
};
constexpr TmuRouterParameters kTmuLowResParameters{30, 4};
constexpr TmuRouterParameters kTmuHiFiParameters{800, 8};
constexpr unsigned char kTmuDeltaAvgConst = 8;

// The enhanced uni-directional adapter parameters.
constexpr unsigned short kEnhancedAdapterInterval = 16;
constexpr unsigned char kTMUModeControlEnhancedDirSwitchN = 255;
constexpr unsigned short kEnhancedReplenishTimeout = 1875;
constexpr unsigned short kEnhancedReplenishThreshold = 0;
constexpr unsigned char kEnhancedReplenishN = 222;
constexpr auto kEnhancedConvergeWait = std::chrono::milliseconds(50);

constexpr char const* kTmuRule = "\n--------------------------------------------------------------------";
constexpr char const* kTmuRuleEnd = "--------------------------------------------------------------------\n";

} // namespace

TEST_STATUS TimeSync::setParameters(TimeSyncRouter& router, TMUMode mode)
{
    const TmuRouterParameters& parameters = mode == UNI_LOWRES ? kTmuLowResParameters : kTmuHiFiParameters;
    TmuLog().Info("Setting on %s Freq Measurement Window: %d  AvgConst: %d", router.m_roleName,
                  int(parameters.frequencyWindow), int(parameters.averageConstant));
    router.writeFreqMeasWindow(parameters.frequencyWindow);
    router.writeAllFilters(parameters.averageConstant, parameters.averageConstant, parameters.averageConstant,
                           parameters.averageConstant);
    if (mode == ENHANCED_UNI_HIFI) {
        TmuLog().Info("Setting on %s DeltaAvgConst: %u", router.m_roleName, unsigned(kTmuDeltaAvgConst));
        router.writeDeltaAvgConst(kTmuDeltaAvgConst);
    }
    return 0;
}

void TimeSync::setEnhancedUniAdapterParameters(TimeSyncPort& port, TMUMode mode)
{
    if (mode != ENHANCED_UNI_HIFI)
        DoThrow<ZelRunTimeException>(
            TEST_STATUS_ABORT,
            "%s: Internal Error: Tried to modify Enhanced Uni-Directional fields while configuring %s TMU Mode.",
            "setEnhancedUniAdapterParameters", m_names.m_tmuModeNames[mode].get());
    port.writeReplenishTimeout(kEnhancedReplenishTimeout);
    port.writeReplenishThreshold(kEnhancedReplenishThreshold);
    port.writeReplenishN(kEnhancedReplenishN);
}

TEST_STATUS TimeSync::enable(TimeSyncRouter& upstream, TimeSyncRouter& downstream, TimeSyncPort& dfp,
                             TimeSyncPort& ufp, TMUMode* requested)
{
    TMUMode mode = m_tmuMode;
    DirectionMode direction = m_directionMode;
    TSPacketIntervalMode interval = m_tsPacketInterval;
    if (requested != nullptr) {
        AdapterTSIntervalMode ignored{};
        mode = *requested;
        extractTMUModeParameters(mode, direction, interval, ignored);
    }
    const char* dfpName = dfp.m_name.get();
    const char* ufpName = ufp.m_name.get();
    switch (direction) {
    case BI_DIRECTIONAL:
        TmuLog().Info(kTmuRule);
        TmuLog().Info("Setting Bi-Directional HiFi mode on %s and %s...", dfpName, ufpName);
        TmuLog().Info(kTmuRuleEnd);
        dfp.writeUDM(0);
        ufp.writeUDM(0);
        downstream.writeTSPacketInterval(interval);
        setParameters(upstream, mode);
        setParameters(downstream, mode);
        dfp.writeDTS(0);
        ufp.writeDTS(0);
        break;
    case UNI_DIRECTIONAL: {
        unsigned char capable = 0;
        dfp.m_router.readUCAP(capable);
        if (capable == 0)
            throw ZelRunTimeException("\nUni-Directional Mode Capability is not supported by DFP", TEST_STATUS_ABORT);
        ufp.m_router.readUCAP(capable);
        if (capable == 0)
            throw ZelRunTimeException("\nUni-Directional Mode Capability is not supported by UFP", TEST_STATUS_ABORT);
        TmuLog().Info(kTmuRule);
        TmuLog().Info(interval == TS_INTERVAL_HIFI ? "Setting Uni-Directional HiFi mode on %s and %s..."
                                                   : "Setting Uni-Directional LowRes mode on %s and %s...",
                      dfpName, ufpName);
        TmuLog().Info(kTmuRuleEnd);
        upstream.writeTSPacketInterval(interval);
        setParameters(upstream, mode);
        setParameters(downstream, mode);
        ufp.writeUDM(1);
        ufp.writeDTS(0);
        dfp.writeUDM(1);
        dfp.writeDTS(0);
        break;
    }
    case ENHANCED_UNI_DIRECTIONAL: {
        TmuLog().Info(kTmuRule);
        TmuLog().Info("Setting Enhanced Uni-Directional HiFi mode on %s and %s...", dfpName, ufpName);
        TmuLog().Info(kTmuRuleEnd);
        ufp.writeUDM(0);
        dfp.writeUDM(0);
        ufp.configureCLxStates(CLX_DISABLED, &m_clxStatesSupported, true);
        dfp.configureCLxStates(CLX_DISABLED, &m_clxStatesSupported, false);
        for (TimeSyncPort* port : {&ufp, &dfp}) {
            port->writeAdapterTimeSyncInterval(kEnhancedAdapterInterval);
            port->writeEnableEnhancedUniDirectionalMode(true);
            port->writeDirSwitchN(kTMUModeControlEnhancedDirSwitchN);
        }
        setParameters(upstream, mode);
        setParameters(downstream, mode);
        setEnhancedUniAdapterParameters(dfp, mode);
        ufp.writeDTS(0);
        dfp.writeDTS(0);
        TmuFlushAndWait(kEnhancedConvergeWait);
        if (m_testConfiguration != nullptr) {
            TimeSyncPort* refused = nullptr;
            ufp.configureCLxStates(m_testConfiguration->clxStates, &m_clxStatesSupported, true);
            if (!m_clxStatesSupported) {
                refused = &ufp;
            } else {
                dfp.configureCLxStates(m_testConfiguration->clxStates, &m_clxStatesSupported, false);
                if (!m_clxStatesSupported)
                    refused = &dfp;
            }
            if (refused != nullptr) {
                if (isPortPUT(*refused)) {
                    m_clxSkipStatus = 0;
                    TmuLog().Info("PUT does not support CLx states. Skipping test iteration.");
                } else {
                    TmuLog().Info("Compliance Port in the topology does not support CLx states.");
                }
            }
        }
        break;
    }
    default:
        break;
    }
    return 0;
}

TEST_STATUS TimeSync::disable(TimeSyncRouter& upstream, TimeSyncRouter& downstream, TimeSyncPort& dfp,
                              TimeSyncPort& ufp)
{
    TmuLog().Info("\nDisabling Time Sync on:  %s.%s - %s.%s...", upstream.m_roleName, dfp.m_name.get(),
                  downstream.m_roleName, ufp.m_name.get());
    switch (m_directionMode) {
    case BI_DIRECTIONAL:
        downstream.writeTSPacketInterval(TS_INTERVAL_OFF);
        dfp.writeDTS(1);
        ufp.writeDTS(1);
        break;
    case UNI_DIRECTIONAL:
        upstream.writeTSPacketInterval(TS_INTERVAL_OFF);
        ufp.writeUDM(0);
        dfp.writeUDM(0);
        ufp.writeDTS(1);
        dfp.writeDTS(1);
        break;
    case ENHANCED_UNI_DIRECTIONAL:
        for (TimeSyncPort* port : {&ufp, &dfp}) {
            port->writeAdapterTimeSyncInterval(ADAPTER_TS_INTERVAL_OFF);
            port->writeEnableEnhancedUniDirectionalMode(false);
        }
        ufp.writeDTS(1);
        dfp.writeDTS(1);
        break;
    default:
        break;
    }
    return 0;
}

TEST_STATUS TimeSync::setMode(Mode mode, NonUniform nonUniform, TimeSyncPort* port)
{
    if (mode == ENABLE && (!m_linkConfigurationSupported || !m_clxStatesSupported || !m_usb4VersionSupported))
        return 0;
    if (isDeviceUFPSetupType(m_setup.m_setupType) && checkTSNS(ROLE_DEVICE_UUT) != 0)
        return 0;
    TmuLog().Info("\n----- Start of Set TMU Mode ------\n\n");
    CUIUpdate::DoUpdate(true);
    for (auto router = m_routers.rbegin(); router != m_routers.rend(); ++router)
        (*router)->setTimeDisruption(1);
    const std::size_t links = (m_ports.size() + 1) / 2;
    for (std::size_t k = 0; k < links; ++k) {
        TimeSyncPort& dfp = *m_ports.at(2 * k);
        TimeSyncPort& ufp = *m_ports.at(2 * k + 1);
        disable(dfp.m_router, ufp.m_router, dfp, ufp);
    }
    if (mode == ENABLE) {
        for (std::size_t k = 0; k < links; ++k) {
            TimeSyncPort& dfp = *m_ports.at(2 * k);
            TimeSyncPort& ufp = *m_ports.at(2 * k + 1);
            if (nonUniform == UNIFORM || (nonUniform == NON_UNIFORM_REST_OF_TREE && &dfp == port)) {
                enable(dfp.m_router, ufp.m_router, dfp, ufp, nullptr);
                continue;
            }
            RouterUSB4Version upstreamVersion{};
            RouterUSB4Version downstreamVersion{};
            checkUSB4Version(dfp.m_router.m_router->m_role, &upstreamVersion, false);
            checkUSB4Version(ufp.m_router.m_router->m_role, &downstreamVersion, false);
            TMUMode derived = BI_HIFI;
            if (upstreamVersion.major == 2 && downstreamVersion.major >= 2)
                derived = ENHANCED_UNI_HIFI;
            else if (upstreamVersion.major != 1 && upstreamVersion.major != 2)
                DoThrow<CTestSuiteException>(TEST_STATUS_ABORT, "Internal error:  Undefined USB4 version (%d.%d)",
                                             int(upstreamVersion.major), int(upstreamVersion.minor));
            TmuLog().Info("USB4 Version supported by %s: %d.%d\nUSB4 Version supported by %s: %d.%d\nSetting "
                          "\"rest-of-the-tree\" TMU Mode to: %s.",
                          dfp.m_router.m_roleName, int(upstreamVersion.major), int(upstreamVersion.minor),
                          ufp.m_router.m_roleName, int(downstreamVersion.major), int(downstreamVersion.minor),
                          m_names.m_tmuModeNames[derived].get());
            enable(dfp.m_router, ufp.m_router, dfp, ufp, &derived);
        }
    }
    for (auto router = m_routers.rbegin(); router != m_routers.rend(); ++router)
        (*router)->setTimeDisruption(0);
    TmuLog().Info("\n----- End of Set TMU Mode ------\n\n");
    CUIUpdate::DoUpdate(true);
    return 0;
}

TEST_STATUS TimeSync::changeTMUMode(TMUMode mode, bool apply)
{
    TmuLog().Info(kTmuRule);
    TmuLog().Info(" Changing TMU Mode to: %s", m_names.m_tmuModeNames[mode].get());
    TmuLog().Info("---------------------------------------------------------------------\n");
    if (!apply) {
        setTMUModeConfiguration(mode);
        return 0;
    }
    setMode(DISABLE, UNIFORM, nullptr);
    setTMUModeConfiguration(mode);
    if (mode != TMU_OFF)
        setMode(ENABLE, UNIFORM, nullptr);
    return 0;
}

TEST_STATUS TimeSync::getActualDirectionMode(DirectionMode& direction, TimeSyncPort& first, TimeSyncPort& second)
{
    unsigned char firstUDM = 0;
    unsigned char secondUDM = 0;
    first.readUDM(firstUDM);
    second.readUDM(secondUDM);
    if (firstUDM != 0 && secondUDM != 0) {
        direction = UNI_DIRECTIONAL;
        TmuLog().Info("\nDirection mode: Uni-Directional");
    } else if (firstUDM == 0 && secondUDM == 0) {
        direction = BI_DIRECTIONAL;
        TmuLog().Info("\nDirection mode: Bi-Directional");
    } else {
        direction = UNDEFINED_DIRECTION;
        TmuLog().Warning("\nDirection mode: Undefined");
    }
    return 0;
}

TEST_STATUS TimeSync::clearInterDomainBitsInSetup()
{
    TmuLog().Info("\n----- Start of TMU Clear Inter-Domain Bits ------\n\n");
    CUIUpdate::DoUpdate(true);
    for (const auto& router : m_routers)
        router->writeIDE(0);
    for (const auto& port : m_ports) {
        port->writeIDM(0);
        port->writeIDS(0);
    }
    TmuLog().Info("\n----- End of TMU Clear Inter-Domain Bits ------\n\n");
    CUIUpdate::DoUpdate(true);
    return 0;
}

TEST_STATUS TimeSync::checkTSNS(SETUP_ROUTER_ROLE role)
{
    TimeSyncRouter& router = *getTSRouter(role);
    TmuLog().Info("Checking if TSNS bit is unset...");
    bool notSupported = false;
    const TEST_STATUS status = router.readTSNS(notSupported);
    if (!notSupported) {
        TmuLog().Info("%s supports TimeSync, proceeding with the test flow...", router.m_roleName);
        return status;
    }
    if (role == ROLE_DEVICE_UUT)
        TmuLog().Info("TSNS bit is set - Time Sync is not supported by %s, exiting test...\n", router.m_roleName);
    else
        TmuLog().Write(TEST_STATUS_ABORT, "TSNS bit is set - Time Sync is not supported by %s, aborting...\n",
                       router.m_roleName);
    return TEST_STATUS_WARNING;
}
