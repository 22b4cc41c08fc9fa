#include "fabrictests/transport/FlowControlParts.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/procedures/AdapterLists.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabrictests/procedures/LinkConfiguration.h"
#include "fabrictests/procedures/SetupEnumeration.h"
#include "fabrictests/procedures/TestAnalyzer.h"
#include "fabrictests/transport/PathTearDown.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/Clock.h"
#include "groundwork/DoThrow.h"
#include "groundwork/FormattedString.h"
#include "procedures/internal/LinkFields.h"

#include <chrono>

namespace flow_control {

namespace {

constexpr auto kAfterEnumeration = std::chrono::milliseconds(600);
const char* const kEquals = "================================";

void StartRecording(FlowControlRun& fc)
{
    fc.run.analyzer.startAnalyzer(AnalyzersManager::RECORDING_FILE_2_LANE, [] { HALClearAndAckRxRing(); },
                                  ANALYZER_PRIMARY);
}

// Enumeration, the wait after it and the link at the analyzer's fastest speed, two lanes wide.
void EnumerateAndConfigure(FlowControlRun& fc)
{
    TransportAnalyzerRun& run = fc.run;
    enumerateSetup(run.setup, run.rut, run.partner, ENUMERATE_RUT, ENUMERATE_COMPLIANT, false, true,
                   USB4_VERSION_SAME_AS_ROUTER, DISABLE_TIME_SYNC);
    HALClearAndAckRxRing();
    Clock::sleep_for(kAfterEnumeration);
    configureLinkSpeedAndWidth(run.setup, run.rut, run.partner, run.analyzer.getAnalyzerSpeed(ANALYZER_PRIMARY),
                               SetupAdapter::TARGET_SPEED_MAX_GEN, SetupAdapter::TARGET_WIDTH_X2);
}

} // namespace

void StartFlowControlTest(FlowControlRun& fc, bool quietReset)
{
    ZelLogger& log = ConfigLog();
    testInit(0);
    if (!fc.run.analyzer.initializeAnalyzer(GetAnalyzerUsageType(fc.run.setup), REPORT_ANALYZER_FAILURE))
        log.Write(TEST_STATUS_ABORT, "Analyzer required for this test.  Not all test steps can be completed.");
    log.Info("Starting Analyzer...");
    FlushOutput(true);
    StartRecording(fc);
    if (!quietReset)
        log.Info("");
    resetRUT(AN_DEV_UFP1, RESET_HOST_PORTS);
    if (!quietReset)
        log.Info("");
    EnumerateAndConfigure(fc);
    log.Info("\nRetrieving UUT data...");
    std::uint32_t cs1 = 0;
    HALReadDwordFromUSB4ConfigurationSpace(fc.run.rut.get(), 0, "DEVICE", linkfields::ROUTER_CS_1, &cs1,
                                           PASSIVE_PROCESS, EXERCISER_NO_DELAY);
    fc.hostInterface = getHIAdapter("0 0 0 0 0 0 0");
    if (isUFPSetupType(fc.run.setup)) {
        fc.port = static_cast<std::uint8_t>(linkfields::kUpstreamAdapter.get(cs1));
        return;
    }
    fc.port = ConnectionManager::getConnectedRouterPort(fc.run.rut, false, 1, EXERCISER_NO_DELAY, nullptr);
    if (fc.port == linkfields::kNoAdapter)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Could not find a connected DFP on the UUT. Test cannot continue.");
}

std::uint32_t PortDword(const FlowControlRun& fc, const char* space, unsigned short dword)
{
    std::uint32_t value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(fc.run.rut.get(), fc.port, space, dword, &value, PASSIVE_PROCESS,
                                           EXERCISER_NO_DELAY);
    return value;
}

void PartHeader(const Part& part)
{
    ZelLogger& log = ConfigLog();
    log.Info("");
    log.Info(kEquals);
    log.Info(part.title);
    log.Info(kEquals);
    log.Info("");
}

void PreparePart(FlowControlRun& fc, const Part& part)
{
    ZelLogger& log = ConfigLog();
    log.Info("Starting Analyzer...");
    FlushOutput(true);
    StartRecording(fc);
    if (part.number == 2)
        fc.reinitialise = fc.run.setup == AN_HOST_DFP1 &&
                          ConnectionManager::getUSB4Version(CSafeString(fc.run.rut.get())) == USB4_VERSION_2_0;
    if (fc.reinitialise)
        testInit(0);
    log.Info("");
    resetRUT(AN_DEV_UFP1, RESET_HOST_PORTS);
    EnumerateAndConfigure(fc);
}

void SetUpLoopback(const FlowControlRun& fc, FLOW_CONTROL mode, EForceTestCredits credits)
{
    setupHostInterfaceLoopBackPath(fc.run.rut, fc.run.partner, fc.port, fc.hostInterface, fc.run.setup, mode, kHopId,
                                   kRing, kRing, credits, false, false, 0, CONFIGURE_RINGS);
}

void TearDownLoopback(const FlowControlRun& fc, const char* announcement, CTestCleanerHostInterfacePath& guard)
{
    ConfigLog().Info(announcement);
    tearDownHostInterfaceLoopBackPath(fc.run.setup, fc.run.rut, fc.run.partner, fc.port, fc.hostInterface, kHopId,
                                      kRing, kRing, CONFIGURE_RINGS);
    guard.m_active = false;
}

unsigned SendBurst()
{
    ConfigLog().Info("\nSending %u Host Interface Tunneled Packets...", kBurst);
    FlushOutput(true);
    return path_teardown::SendMainPathPackets(kBurst, true);
}

void ReadPartnerMarker(const FlowControlRun& fc, unsigned short dword)
{
    std::uint32_t ignored = 0;
    HALReadDwordFromUSB4ConfigurationSpace(fc.run.partner.get(), 0, "DEVICE", dword, &ignored, PASSIVE_PROCESS,
                                           EXERCISER_NO_DELAY);
}

void CheckPartTrace(const FlowControlRun& fc, const Part& part, const char* noTrace,
                    const std::function<void()>& checks)
{
    FlushOutput(true);
    if (fc.run.analyzer.stopAnalyzerAndRunBackgroundCheck(
            fc.run.setup, CFormattedString("%s Part %u", fc.run.shortName, part.number).Text(), true, ANALYZER_PRIMARY))
        checks();
    else
        ConfigLog().Write(TEST_STATUS_ABORT, noTrace);
}

void RunParts(FlowControlRun& fc, bool sharedBufferingCapable, const std::function<void()>& skipped,
              const std::function<void(FlowControlRun&, const Part&)>& runPart)
{
    HALClearAndAckRxRing();
    for (const Part& part : kParts) {
        if (part.mode == FLOW_CONTROL_RESTRICTED_SHARED && !sharedBufferingCapable) {
            skipped();
            return;
        }
        runPart(fc, part);
    }
}

} // namespace flow_control
