#include "fabrictests/transport/AnalyzerSteps.h"

#include "conformkit/log/Logger.h"
#include "fabrictests/core/AnalyzerFrame.h"
#include "conformkit/state/AppState.h"
#include "fabrictests/procedures/LinkConfiguration.h"
#include "fabrictests/procedures/SetupEnumeration.h"
#include "fabrictests/procedures/TestAnalyzer.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALRings.h"

bool RunTransportAnalyzerTest(const char* title, const char* shortName, std::uint64_t setupWord,
                              std::uint64_t usageWord, void (*steps)(TransportAnalyzerRun& run))
{
    const auto setup = static_cast<SETUP_TYPE>(static_cast<std::uint32_t>(setupWord));
    const auto usage = static_cast<AnalyzerUsageType>(static_cast<std::uint8_t>(usageWord));
    return RunAnalyzerTest({title, shortName, usage != ANALYZER_NONE, usage == ANALYZER_EXERCISER},
                           [&](TestAnalyzer& analyzer, CTestCleanerAnalyzer&) {
                               TransportAnalyzerRun run{analyzer, setup, usage, shortName, {}, {}};
                               steps(run);
                           });
}

void StartTransportAnalyzer(TransportAnalyzerRun& run, const CSafeString& recordingOptions, bool announce)
{
    if (run.usage != ANALYZER_BETWEEN_UNITS)
        return;
    ZelLogger& log = *CAppState::Log();
    if (announce)
        log.Info("Starting Analyzer...");
    if (!run.analyzer.initializeAnalyzer(ANALYZER_BETWEEN_UNITS, REPORT_ANALYZER_FAILURE))
        log.Write(TEST_STATUS_ABORT, "Analyzer required for this test.  Not all test steps can be completed.");
    run.analyzer.startAnalyzer(recordingOptions, [] { HALClearAndAckRxRing(); }, ANALYZER_PRIMARY);
}

void PrepareRouterUnderTest(TransportAnalyzerRun& run, bool clearRings)
{
    ZelLogger& log = *CAppState::Log();
    log.Info("");
    resetRUT(AN_DEV_UFP1, RESET_HOST_PORTS);
    log.Info("");
    HALClearAndAckRxRing();
    enumerateSetup(run.setup, run.rut, run.partner, ENUMERATE_RUT, ENUMERATE_COMPLIANT, false, true,
                   USB4_VERSION_SAME_AS_ROUTER, DISABLE_TIME_SYNC);
    if (clearRings)
        HALClearAndAckRxRing();
    const SetupAdapter::TargetLinkSpeed speed = run.usage == ANALYZER_BETWEEN_UNITS
                                                    ? run.analyzer.getAnalyzerSpeed(ANALYZER_PRIMARY)
                                                    : SetupAdapter::TARGET_SPEED_MAX_GEN;
    configureLinkSpeedAndWidth(run.setup, run.rut, run.partner, speed, SetupAdapter::TARGET_SPEED_MAX_GEN,
                               SetupAdapter::TARGET_WIDTH_X2);
}

void StopTransportAnalyzer(TransportAnalyzerRun& run)
{
    if (run.usage == ANALYZER_BETWEEN_UNITS)
        run.analyzer.stopAnalyzerAndRunBackgroundCheck(run.setup, run.shortName, true, ANALYZER_PRIMARY);
}
