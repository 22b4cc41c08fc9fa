#include "pcietunnelling/internal/PerformerWalk.h"

#include "fabrictests/pcietunnelling/IPcieTester.h"
#include "fabrictests/pcietunnelling/PCIeAnalyzerServices.h"
#include "fabrictests/pcietunnelling/PCIeScopeGuards.h"
#include "fabrictests/setup/PCIeServices.h"

#include "conformkit/log/Logger.h"
#include "fabrictests/pcietunnelling/PCIeTestFrame.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/UserAbort.h"

#include <exception>

namespace {

// On every way out of the walk, an abort passing through too: an analyzer the entry only
// initialised is not marked started, so the services' destructor would leave it bound.
struct PerformedAnalyzerRelease
{
    PCIeAnalyzerServices& analyzer;
    ~PerformedAnalyzerRelease()
    {
        UserAbortPauseScope pause;
        analyzer.stopAnalyzer();
        analyzer.releaseAnalyzer();
    }
};

void LogVerdict(const PCIeServices& services, bool passed, const char* passText, const char* failText,
                unsigned adapter)
{
    if (passed)
        PcieLog().Write(TEST_STATUS_PASS, *services.getInfoFormat(), passText, adapter);
    else
        PcieLog().Write(TEST_STATUS_FAIL, failText, adapter);
}

// One adapter's turn: tunnel and TMU up, the tester, tunnel and TMU down (the guards, in that order).
bool PerformForAdapter(const PerformerKind& kind, IPcieTester& tester, PCIeServices& services,
                       PCIeAnalyzerServices& analyzerServices, const CSafeString& testName,
                       SetupAdapter::TargetLinkSpeed speed, std::uint8_t adapter, bool first)
{
    services.setTestedAdapter(adapter);
    if (!kind.entryAfterPath)
        services.updateEntryUnderTest();
    PCIEPort entry = *services.getEntryUnderTest();
    if (!first) {
        analyzerServices.startAnalyzer(AnalyzersManager::RECORDING_FILE_2_LANE, false);
        services.initSetup(speed, REPEATED_SETUP);
    }
    CPCIeTMUCleaner tmuGuard;
    CPCIePathCleaner pathGuard;
    SetUpGuardedTunnel(services, tmuGuard, pathGuard);
    if (kind.entryAfterPath)
        services.updateEntryUnderTest();
    PCIeServices::mapPCIeDeviceTree(entry);

    if (kind.testsUpstream && first && services.getSetup() != AN_HOST_DFP1) {
        if (tester.performTestForAdapter(testName, true))
            PcieLog().Write(TEST_STATUS_PASS, *services.getInfoFormat(), "Test passed for upstream of adapter 0x%08X.",
                        unsigned(adapter));
        else
            PcieLog().Fail("Failure in performing test for upstream.");
        analyzerServices.startAnalyzer(AnalyzersManager::RECORDING_FILE_2_LANE, false);
    }
    const bool passed = tester.performTestForAdapter(testName, false);
    LogVerdict(services, passed, "Test passed for adapter 0x%08X.", "Failure in performing test for adapter 0x%08X.",
               adapter);
    if (kind.tearsDownItself && services.checkPathUP()) {
        services.tearDownSetup(TEARDOWN_BOTH_ENDS);
        pathGuard.m_armed = false;
    }
    return passed;
}

} // namespace

bool PerformOverAdapters(const PerformerKind& kind, IPcieTester& tester, PCIeServices& services,
                         PCIeAnalyzerServices& analyzerServices, const CSafeString& testName,
                         SetupAdapter::TargetLinkSpeed speed)
{
    // A copy: a repeated set-up leaves the list as it is, but nothing here relies on that.
    const std::vector<std::uint8_t> adapters = *services.getAdaptersUnderTest();
    bool passed = false;
    for (std::size_t i = 0; i < adapters.size(); ++i)
        passed = PerformForAdapter(kind, tester, services, analyzerServices, testName, speed, adapters[i], i == 0);
    return passed;
}

bool RunPerformedTest(PCIeAnalyzerServices& analyzerServices, const std::function<bool()>& perform)
{
    // The recording the entry started is the first adapter's: its tester takes that trace, and
    // the later starts record again on the analyzer still initialised. Released once, at the end.
    {
        const PerformedAnalyzerRelease release{analyzerServices};
        RunReportingFailures("Test aborted due to error.", perform);
    }
    ZelLogger& log = PcieLog();
    return log.StopTest(log.TestStatus());
}
