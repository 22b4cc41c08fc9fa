#include "fabrictests/configuration_space/DefaultPathProcedure.h"

#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/configuration_space/FieldCheck.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabrictests/procedures/LinkConfiguration.h"
#include "fabrictests/procedures/SetupEnumeration.h"
#include "fabrictests/procedures/TestAnalyzer.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/Clock.h"

#include <chrono>

namespace {

// The routers settle after enumeration before the link is configured.
constexpr std::chrono::milliseconds kAfterDefaultPathEnumeration{600};
constexpr auto kAnySpeed = static_cast<SetupAdapter::TargetLinkSpeed>(0xFF);
constexpr std::uint32_t kPathValid = 1u << 31;
constexpr std::uint32_t kMaxInputHopIdMask = 0x7FF;
constexpr unsigned short kAdpCs5 = 5;
constexpr auto kReqPathDefault = cfgspace::Requirement(1125); // 8.2.4

} // namespace

void RunDefaultPathProcedure(AnalyzerFrame& frame, const DefaultPathOptions& options,
                             const std::function<void(const DefaultPathRouter&)>& adapterLoop)
{
    testInit(0);
    if (frame.usage == ANALYZER_BETWEEN_UNITS) {
        ConfigLog().Info("Starting Analyzer.");
        if (!frame.analyzer.initializeAnalyzer(ANALYZER_BETWEEN_UNITS, REPORT_ANALYZER_FAILURE) &&
            options.reportMissingAnalyzer)
            ConfigLog().Abort("Analyzer required for this test.  Not all test steps can be completed.");
        frame.analyzer.startAnalyzer(options.recordingOptions, [] { HALClearAndAckRxRing(); }, ANALYZER_PRIMARY);
    }
    DefaultPathRouter router;
    HALClearAndAckRxRing();
    resetRUT(frame.setupType, RESET_HOST_PORTS);
    enumerateSetup(frame.setupType, router.rutRoute, router.partnerRoute, ENUMERATE_RUT, ENUMERATE_COMPLIANT, false,
                   true, USB4_VERSION_SAME_AS_ROUTER, DISABLE_TIME_SYNC);
    Clock::sleep_for(kAfterDefaultPathEnumeration);
    HALClearAndAckRxRing();
    const SetupAdapter::TargetLinkSpeed analyzerSpeed =
        frame.usage == ANALYZER_BETWEEN_UNITS ? frame.analyzer.getAnalyzerSpeed(ANALYZER_PRIMARY) : kAnySpeed;
    configureLinkSpeedAndWidth(frame.setupType, router.rutRoute, router.partnerRoute, analyzerSpeed, kAnySpeed,
                               SetupAdapter::TARGET_WIDTH_X2);
    if (options.announceRouterData) {
        ConfigLog().Info("");
        ConfigLog().Info("Retrieve RUT data...");
    }
    unsigned int cs1 = 0;
    HALReadDwordFromUSB4ConfigurationSpace(router.rutRoute.get(), 0, "DEVICE", 1, &cs1, PASSIVE_PROCESS,
                                           EXERCISER_NO_DELAY);
    router.routerCs1 = cs1;
    router.adapters = getAdapterList(router.rutRoute, options.listAdapters, options.listAdapters);
    adapterLoop(router);
    frame.stopAnalyzer();
}

void LogDefaultPathAdapterBanner(std::uint8_t adapter, std::uint32_t maxAdapter)
{
    constexpr const char* kRule = "==============================================";
    ConfigLog().Info("");
    ConfigLog().Info(kRule);
    ConfigLog().Info("Starting Adapter %u of %u CS verification...", unsigned(adapter), maxAdapter);
    ConfigLog().Info(kRule);
    ConfigLog().Info("");
}

void AnnouncePathRead(const char* heading, std::uint8_t adapter, unsigned hopId)
{
    ConfigLog().Info(PartHeadingFormat(), heading, unsigned(adapter), hopId);
    ConfigLog().Info("Sending Read Request to Adapter %u Path %u...", unsigned(adapter), hopId);
    FlushOutput(false);
}

std::uint32_t ReadMaxInputHopId(const CSafeString& route, std::uint8_t adapter)
{
    unsigned int cs5 = 0;
    HALReadDwordFromUSB4ConfigurationSpace(route.get(), adapter, "PORT", kAdpCs5, &cs5, PASSIVE_PROCESS,
                                           EXERCISER_NO_DELAY);
    const std::uint32_t maxHopId = cs5 & kMaxInputHopIdMask;
    ConfigLog().Info("Adapter %u Max Input Hop ID: %u", unsigned(adapter), maxHopId);
    return maxHopId;
}

void CheckPathNotValid(std::uint8_t adapter, unsigned hopId, std::uint32_t firstDword)
{
    ConfigLog().Info("Verifying that the Valid bit in Adapter %u Path %u is 0b...", unsigned(adapter), hopId);
    if ((firstDword & kPathValid) == 0)
        LogPass("Verified that Adapter %u Path %u field %s is %ub.", unsigned(adapter), hopId, "Valid", 0u);
    else
        LogRequirementFailure(kReqPathDefault, "Adapter %u Path %u: field %s is %ub (Expected %ub)", unsigned(adapter),
                              hopId, "Valid", 1u, 0u);
}

void ReportNoReadResponse(std::uint8_t adapter, unsigned hopId, EUSB4EventCode code, EUSB4_Assertions requirement)
{
    LogRequirementFailure(requirement, "Adapter %u Path %u: No Read Response received: %s", unsigned(adapter), hopId,
                          CUSB4Helper::EventCodeDescription(code, RESPONSE_TO_REQUEST));
}

void ReportRefusedReadResponse(std::uint8_t adapter, unsigned hopId, EUSB4_Assertions requirement)
{
    LogRequirementFailure(requirement, "Adapter %u Path %u: No valid Read Response received.", unsigned(adapter), hopId);
}
