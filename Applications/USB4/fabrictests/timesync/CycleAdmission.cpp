// Whether a test cycle can run on the topology found: the routers' USB4
// versions, and a link speed and width that the routers, the cable of the port
// under test, the analyzer and the TMU mode all allow.
#include "fabrictests/timesync/TimeSync.h"

#include "internal/TimeSyncLog.h"

#include "fabrictests/procedures/LaneProcedures.h"
#include "fabrictests/procedures/TestAnalyzer.h"
#include "fabrictests/setup/SupportedSpeed.h"
#include "fabrictests/timesync/TimeSyncPort.h"
#include "fabrictests/timesync/TimeSyncRouter.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Every TMU mode but the enhanced uni-directional one runs at Gen 3 at most.
constexpr SetupAdapter::TargetLinkSpeed kTmuModeSpeedLimit = SetupAdapter::TARGET_SPEED_GEN3;

// A skip caused by a reference router or an instrument is an error line instead of an abort.
TEST_STATUS SkipLineStatus(TEST_STATUS skipStatus)
{
    return skipStatus == TEST_STATUS_ABORT ? TEST_STATUS_ERROR : skipStatus;
}

} // namespace

SetupAdapter::TargetLinkSpeed TimeSync::getTestSpeed()
{
    const SetupAdapter::TargetLinkSpeed modeLimit =
        m_tmuMode == ENHANCED_UNI_HIFI ? SetupAdapter::TARGET_SPEED_MAX_GEN : kTmuModeSpeedLimit;
    SetupAdapter::TargetLinkSpeed topology = SetupAdapter::TARGET_SPEED_MAX_GEN;
    SetupAdapter::TargetLinkSpeed instruments = SetupAdapter::TARGET_SPEED_MAX_GEN;
    bool portUnderTestSlowest = false;
    if (m_ports.empty()) {
        if (!m_analyzerInitialized)
            return modeLimit;
    } else {
        for (const auto& port : m_ports) {
            std::vector<SetupAdapter::SupportedLinkSpeed> speeds;
            port->m_router.m_router->getSupportedLinkSpeeds(port->m_adapterNumber, speeds);
            const SetupAdapter::TargetLinkSpeed speed = FirstSupportedTargetSpeed(speeds);
            const bool slowest = speed <= topology;
            topology = std::min(topology, speed);
            const bool underTest = isPortPUT(*port);
            if (slowest && underTest)
                portUnderTestSlowest = true;
            if (underTest)
                instruments = std::min(instruments, getCableSupport(port->m_router.m_routeText, port->m_adapterNumber));
        }
    }
    if (m_analyzerInitialized)
        instruments = m_analyzer->getAnalyzerSpeed(ANALYZER_PRIMARY);

    if (instruments < modeLimit && instruments < topology) {
        if (m_testConfiguration == nullptr)
            TmuLog().Warning("Test is configured to run at the max supported UUT speed for current TMU Mode. UUT can "
                             "run at %s speed, but analyzer is limited to %s.",
                             m_setup.m_names.m_targetLinkSpeedNames[topology].get(),
                             m_setup.m_names.m_targetLinkSpeedNames[instruments].get());
        return instruments;
    }
    if (instruments >= modeLimit && topology > modeLimit)
        return modeLimit;
    if (portUnderTestSlowest)
        m_linkSkipStatus = 0;
    return topology;
}

TEST_STATUS TimeSync::applyTestConfiguration()
{
    m_linkConfigurationSupported = true;
    m_linkSkipStatus = TEST_STATUS_ABORT;
    if (m_testConfiguration == nullptr) {
        const TEST_STATUS status = m_setup.performLinkConfiguration(getTestSpeed(), SetupAdapter::TARGET_WIDTH_X2,
                                                                    m_linkConfigurationSupported);
        if (!m_linkConfigurationSupported)
            throw ZelRunTimeException("\nFailed to configure Target Link Speed.", TEST_STATUS_ABORT);
        return status;
    }
    const SetupAdapter::TargetLinkSpeed speed = getTestSpeed();
    const TestConfiguration& configuration = *m_testConfiguration;
    SetupAdapter::Names names;
    auto refuse = [&] {
        m_linkConfigurationSupported = false;
        TmuLog().Write(SkipLineStatus(m_linkSkipStatus),
                       "Test cannot run at %s speed. Max speed for current configuration is %s.",
                       names.m_targetLinkSpeedNames[configuration.targetLinkSpeed].get(),
                       names.m_targetLinkSpeedNames[speed].get());
        if (m_linkSkipStatus == 0)
            TmuLog().Info("UUT does not support %s %s links, so this iteration is not applicable.",
                          names.m_targetLinkSpeedNames[configuration.targetLinkSpeed].get(),
                          names.m_targetLinkWidthNames[configuration.targetLinkWidth].get());
    };
    if (speed < configuration.targetLinkSpeed) {
        refuse();
        return 0;
    }
    const TEST_STATUS status = m_setup.performLinkConfiguration(
        configuration.targetLinkSpeed, configuration.targetLinkWidth, m_linkConfigurationSupported);
    if (!m_linkConfigurationSupported) {
        if (configuration.targetLinkSpeed == SetupAdapter::TARGET_SPEED_GEN2)
            throw ZelRunTimeException("\nFailed to configure Target Link Speed.", TEST_STATUS_ABORT);
        refuse();
    }
    return status;
}

TEST_STATUS TimeSync::checkUSB4Version(SETUP_ROUTER_ROLE role, RouterUSB4Version* version, bool adjust)
{
    if (!m_usb4VersionSupported)
        return 0;
    Router& router = m_setup.getRouter(role);
    const std::uint16_t word = router.readUSB4Version(true);
    const RouterUSB4Version found{static_cast<std::uint8_t>(word & 0xFF), static_cast<std::uint8_t>(word >> 8)};
    if (version != nullptr)
        *version = found;
    const CSafeString route = router.m_topologyId.ToHALFormatString();
    if (m_requiredUSB4Version != nullptr && found.major < m_requiredUSB4Version->major) {
        m_usb4VersionSupported = false;
        if (role == ROLE_HOST_UUT || role == ROLE_DEVICE_UUT || role == ROLE_HUB_UUT)
            m_versionSkipStatus = 0;
        const std::string versionText = found.major == 0 ? std::string("TBT3")
                                                         : "USB4 Ver. " + std::to_string(found.major) + "." +
                                                               std::to_string(found.minor);
        TmuLog().Write(SkipLineStatus(m_versionSkipStatus),
                       "\n%s: Found %s Router in Topology. USB4 Ver. %u.%u Routers are required for test.",
                       route.get(), versionText.c_str(), unsigned(m_requiredUSB4Version->major),
                       unsigned(m_requiredUSB4Version->minor));
        if (m_versionSkipStatus == 0)
            TmuLog().Info("UUT is a %s Router, test is not applicable to %s routers.", versionText.c_str(),
                          versionText.c_str());
        return 0;
    }
    if (m_adjustTMUMode == ADJUST_TMU_MODE && adjust && found.major <= 1) {
        if (found.major == 0) {
            m_usb4VersionSupported = false;
            TmuLog().Write(SkipLineStatus(m_versionSkipStatus),
                           "\n%s: Found TBT3 Router in Topology. TBT3 Routers are unsupported in TMU tests.",
                           route.get());
        } else {
            TmuLog().Info("USB4V2 is not supported by UUT, applying USB4V1 compatible TMU Mode.");
            changeTMUMode(BI_HIFI, false);
        }
    }
    return 0;
}
