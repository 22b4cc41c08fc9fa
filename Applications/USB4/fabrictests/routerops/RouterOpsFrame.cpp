#include "fabrictests/routerops/RouterOpsFrame.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabrictests/procedures/LinkConfiguration.h"
#include "fabrictests/procedures/OperatorPrompts.h"
#include "fabrictests/procedures/SetupEnumeration.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALRings.h"
#include "tracelink/manager/AnalyzersManager.h"

#include <chrono>

namespace routerops {

namespace {

constexpr std::chrono::milliseconds kSettleAfterEnumeration{600};
constexpr auto kAnySpeed = static_cast<SetupAdapter::TargetLinkSpeed>(0xFF);
// ROUTER_CS_1 bits 13:8: the router's upstream adapter.
constexpr std::uint32_t kUpstreamAdapterShift = 8;
constexpr std::uint32_t kUpstreamAdapterMask = 0x3F;
// The set-ups that test a hub or a device at its upstream-facing port.
constexpr auto kHubUfpSetup = static_cast<SETUP_TYPE>(7);
constexpr auto kDeviceUfpSetup = static_cast<SETUP_TYPE>(13);

void ClearRxRingForRecording()
{
    HALClearAndAckRxRing();
}

} // namespace

RouterOpsAnalyzer::RouterOpsAnalyzer(AnalyzerUsageType usage, const char* shortName, AnalyzerStart startMode)
    : m_usage(usage), m_startMode(startMode), m_analyzer(ANALYZER_LECROY),
      m_cleaner{&m_analyzer, usage != USAGE_DIRECT_CONNECT, usage == USAGE_EXERCISER, shortName}
{
}

void RouterOpsAnalyzer::start()
{
    if (!recording())
        return;
    if (m_startMode == AnalyzerStart::LoadSnapshotOptions) {
        m_analyzer.initializeAnalyzer(USAGE_ANALYZER, REPORT_ANALYZER_FAILURE);
        m_analyzer.applyRecordingOptions(AnalyzersManager::RECORDING_FILE_SNAPSHOT, ClearRxRingForRecording,
                                         ANALYZER_PRIMARY);
        return;
    }
    OpsLog().Info("Starting Analyzer.");
    m_analyzer.initializeAnalyzer(USAGE_ANALYZER, REPORT_ANALYZER_FAILURE);
    m_analyzer.startAnalyzer(AnalyzersManager::RECORDING_FILE_1_LANE, ClearRxRingForRecording, ANALYZER_PRIMARY);
}

void RouterOpsAnalyzer::recordSnapshot()
{
    if (recording())
        m_analyzer.startAnalyzer(AnalyzersManager::RECORDING_FILE_SNAPSHOT, ClearRxRingForRecording,
                                 ANALYZER_PRIMARY);
}

SetupAdapter::TargetLinkSpeed RouterOpsAnalyzer::linkSpeed()
{
    return recording() ? m_analyzer.getAnalyzerSpeed(ANALYZER_PRIMARY) : kAnySpeed;
}

void RouterOpsAnalyzer::backgroundCheck(SETUP_TYPE type, const char* traceName)
{
    if (recording())
        m_analyzer.stopAnalyzerAndRunBackgroundCheck(type, traceName, true, ANALYZER_PRIMARY);
}

RouterOpsRoutes PrepareRouterOpsTest(SETUP_TYPE type, RouterOpsAnalyzer& analyzer, std::uint16_t segment,
                                     SetupPrompt prompt)
{
    RouterOpsRoutes routes;
    testInit(segment);
    if (prompt == SetupPrompt::Ask)
        PromptForSetup(type, analyzer.usage());
    analyzer.start();
    resetRUT(type, RESET_HOST_PORTS);
    HALClearAndAckRxRing();
    enumerateSetup(type, routes.rut, routes.partner, ENUMERATE_RUT, ENUMERATE_COMPLIANT, false, true,
                   static_cast<EUSB4Version>(3), static_cast<DisableTimeSyncDuringEnumeration>(0));
    hostinterface::HostInterfaceWait(kSettleAfterEnumeration);
    HALClearAndAckRxRing();
    configureLinkSpeedAndWidth(type, routes.rut, routes.partner, analyzer.linkSpeed(), kAnySpeed,
                               SetupAdapter::TARGET_WIDTH_X2);
    return routes;
}

std::uint8_t UpstreamAdapterOf(const CSafeString& route)
{
    unsigned int routerCs1 = 0;
    HALReadDwordFromUSB4ConfigurationSpace(route.get(), 0, "DEVICE", 1, &routerCs1, PASSIVE_PROCESS,
                                           EXERCISER_NO_DELAY);
    return static_cast<std::uint8_t>((routerCs1 >> kUpstreamAdapterShift) & kUpstreamAdapterMask);
}

std::uint8_t AdapterUnderTest(SETUP_TYPE type, const CSafeString& rutRoute)
{
    if (type == kHubUfpSetup || type == kDeviceUfpSetup)
        return UpstreamAdapterOf(rutRoute);
    return ConnectionManager::getConnectedRouterPort(rutRoute, false, 1, EXERCISER_NO_DELAY, nullptr);
}

bool RunRouterOpsTest(const char* title, std::uint64_t setupType, std::uint64_t usageWord, SetupAndUsageTest body)
{
    const auto type = static_cast<SETUP_TYPE>(static_cast<std::uint32_t>(setupType));
    const auto usage = static_cast<AnalyzerUsageType>(static_cast<std::uint8_t>(usageWord));
    return RunRouterOpsTest(title, [&] { body(type, usage); });
}

const CFormatInfo& BannerFormat()
{
    static const CFormatInfo bold = [] {
        CFormatInfo format;
        format.m_FontWeight = kBoldFontWeight;
        return format;
    }();
    return bold;
}

void FlushBanner()
{
    FlushOutput(true);
}

} // namespace routerops
