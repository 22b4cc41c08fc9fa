#include "fabrictests/usb3tunneling/USB3TestFrame.h"

#include "usb3tunneling/internal/USB3Log.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/core/VerboseNote.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabrictests/procedures/SetupEnumeration.h"
#include "fabrictests/procedures/TunnelingChecks.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/ZelException.h"
#include "tracelink/manager/AnalyzersManager.h"

#include <exception>

USB3TestRun::USB3TestRun(USB3Tunneling& fixture, CTestCleanerAnalyzer& guard, CUSB3TMUCleaner& tmu,
                         CUSB3PathCleaner& path, AnalyzerUsageType usage)
    : fixture(fixture), guard(guard), tmu(tmu), path(path), usage(usage)
{
}

const char* USB3TestRun::side() const { return isUFPSetupType(setupType()) ? "UFP" : "DFP"; }

void USB3TestRun::initialise(bool resetRut)
{
    testInit(0);
    HALClearAndAckRxRing();
    if (resetRut)
        resetRUT(AN_DEV_UFP1, RESET_HOST_PORTS);
}

bool USB3TestRun::startAnalyzer(AnalyzerUsageType initUsage, std::optional<TEST_STATUS> note)
{
    USB3Log().Info("Starting Analyzer.");
    if (usage != USAGE_ANALYZER)
        return false;
    if (!fixture.initAnalyzer(initUsage)) {
        if (note)
            USB3Log().Write(*note, "Analyzer is not connected.  Not all test steps will be completed.");
        return false;
    }
    fixture.startAnalyzer(AnalyzersManager::Usb3TunneledRecordingOptions);
    return true;
}

void USB3TestRun::initAndEnableTMU()
{
    fixture.initTest(usage);
    fixture.setTMUMode(false, kUSB3TestTmuInterval);
    tmu.m_tmuInterval = kUSB3TestTmuInterval;
}

void USB3TestRun::setupPath()
{
    fixture.setupUSB3Path(true);
    path.m_armed = true;
}

CXhciDevice* USB3TestRun::tunneledDevice(EZelTestTypes type, const char* message) const
{
    CXhciDevice* device = VerifyTunneledDeviceAttached(type);
    if (device == nullptr)
        throw ZelRunTimeException(message, TEST_STATUS_ABORT);
    return device;
}

bool USB3TestRun::recording() const
{
    const TestAnalyzer& analyzer = fixture.m_testAnalyzer;
    return analyzer.m_analyzersManager.isAnalyzerConnected(analyzer.m_analyzerType, ANALYZER_PRIMARY) &&
           analyzer.m_primaryRecording;
}

bool USB3TestRun::saveTrace(const CSafeString& name) const
{
    return fixture.m_testAnalyzer.stopAnalyzerAndInitTrace(name.get(), false, ANALYZER_PRIMARY);
}

bool RunUSB3Test(const USB3TestIdentity& identity, SETUP_TYPE setupType, CVendorInfoFile* vif,
                 std::uint64_t componentIndex, AnalyzerUsageType usage, const std::function<void(USB3TestRun&)>& steps)
{
    CUSB4Helper* helper = Usb4Helper();
    helper->StartTest(identity.title);
    LogVerboseOutputNote();
    if (identity.notice != nullptr) {
        USB3Log().Info("%s", identity.notice);
        FlushOutput(true);
    }
    try {
        USB3Tunneling fixture(setupType, vif, componentIndex, usage);
        CTestCleanerAnalyzer guard{&fixture.m_testAnalyzer, usage != USAGE_DIRECT_CONNECT, usage == USAGE_EXERCISER,
                                   identity.shortName};
        CUSB3TMUCleaner tmu{0, &fixture, false};
        CUSB3PathCleaner path{&fixture, false};
        USB3TestRun run(fixture, guard, tmu, path, usage);
        steps(run);
    } catch (TEST_STATUS status) {
        helper->PrintStdExceptionMessage(status | TEST_STATUS_ABORT, "Test Failed.", true);
    } catch (const std::exception& error) {
        USB3Log().Error("Test Failed.");
        helper->PrintStdExceptionMessage(error, true);
    }
    ZelLogger& log = USB3Log();
    return log.StopTest(log.TestStatus());
}

SETUP_TYPE USB3SetupTypeArgument(std::uint64_t word) { return static_cast<SETUP_TYPE>(static_cast<std::uint32_t>(word)); }

AnalyzerUsageType USB3UsageArgument(std::uint64_t word)
{
    return static_cast<AnalyzerUsageType>(static_cast<std::uint8_t>(word));
}
