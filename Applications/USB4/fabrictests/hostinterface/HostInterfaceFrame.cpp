#include "fabrictests/hostinterface/HostInterfaceFrame.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/core/VerboseNote.h"
#include "fabrictests/procedures/AdapterLists.h"
#include "fabrictests/procedures/HostInterfaceLoopback.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabrictests/procedures/LaneProcedures.h"
#include "fabrictests/procedures/LinkConfiguration.h"
#include "fabrictests/procedures/OperatorPrompts.h"
#include "fabrictests/procedures/SetupEnumeration.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/Clock.h"
#include "tracelink/manager/AnalyzersManager.h"

namespace hostinterface {

namespace {

constexpr std::chrono::milliseconds kAfterEnumeration{600};
constexpr char kBannerRule[] = "==============================================";
constexpr auto kAnyLinkSpeed = static_cast<SetupAdapter::TargetLinkSpeed>(0xFF);

void ClearReceiveRing()
{
    HALClearAndAckRxRing();
}

} // namespace

void HostInterfaceWait(std::chrono::milliseconds length)
{
    Clock::sleep_for(length);
}

void StartHostInterfaceTest(const char* title)
{
    Usb4Helper()->StartTest(title);
    LogVerboseOutputNote();
}

void IterationBanner(const CSafeString& line, bool flush)
{
    ZelLogger& log = HiLog();
    log.Info("");
    log.Info(kBannerRule);
    log.Info("%s", line.get());
    log.Info(kBannerRule);
    log.Info("");
    if (flush)
        FlushOutput(true);
}

const char* EnabledWord(bool enabled)
{
    return enabled ? "Enabled" : "Disabled";
}

HostInterfaceAnalyzer::HostInterfaceAnalyzer(AnalyzerUsageType usage, const char* shortName)
    : m_usage(usage), m_analyzer(ANALYZER_LECROY),
      m_cleaner{&m_analyzer, usage != USAGE_DIRECT_CONNECT, usage == USAGE_EXERCISER, shortName}
{
    if (!recording())
        return;
    m_analyzer.initializeAnalyzer(USAGE_ANALYZER, REPORT_ANALYZER_FAILURE);
    m_analyzer.applyRecordingOptions(AnalyzersManager::RECORDING_FILE_HOST_INTERFACE, ClearReceiveRing,
                                     ANALYZER_PRIMARY);
}

void HostInterfaceAnalyzer::start(bool reportFailure)
{
    if (!recording())
        return;
    if (reportFailure)
        HiLog().Info("");
    HiLog().Info("Starting Analyzer...");
    FlushOutput(true);
    if (!m_analyzer.initializeAnalyzer(USAGE_ANALYZER, REPORT_ANALYZER_FAILURE) && reportFailure)
        HiLog().Write(TEST_STATUS_FAIL,
                      "Analyzer initialization failed.  Make sure analyzer is plugged in and softwre installed.");
    m_analyzer.startAnalyzer(AnalyzersManager::RECORDING_FILE_HOST_INTERFACE, ClearReceiveRing, ANALYZER_PRIMARY);
    if (!reportFailure)
        HiLog().Info("");
}

void ConfigureLoopbackLink(SETUP_TYPE type, const CSafeString& rutRoute, const CSafeString& partnerRoute,
                           SetupAdapter::TargetLinkSpeed speed)
{
    configureLinkSpeedAndWidth(type, rutRoute, partnerRoute, speed, kAnyLinkSpeed, SetupAdapter::TARGET_WIDTH_X2);
}

bool HostInterfaceAnalyzer::connected()
{
    return m_analyzer.m_analyzersManager.isAnalyzerConnected(m_analyzer.m_analyzerType, ANALYZER_PRIMARY) &&
           !m_analyzer.m_notUsingAnalyzer;
}

bool HostInterfaceAnalyzer::saveTrace(const CSafeString& name, const char* failureLine)
{
    if (m_analyzer.stopAnalyzerAndInitTrace(name, false, ANALYZER_PRIMARY))
        return true;
    HiLog().Write(TEST_STATUS_ABORT, "%s", failureLine);
    FlushOutput(true);
    return false;
}

bool HostInterfaceAnalyzer::runScript(SETUP_TYPE type, const char* script, VSEParamClass* params)
{
    return m_analyzer.runScriptForTest(type, script, params, ANALYZER_PRIMARY);
}

SetupAdapter::TargetLinkSpeed HostInterfaceAnalyzer::linkSpeed()
{
    return recording() ? m_analyzer.getAnalyzerSpeed(ANALYZER_PRIMARY) : kAnyLinkSpeed;
}

void EnumerateForTest(SETUP_TYPE type, CSafeString& rutRoute, CSafeString& partnerRoute)
{
    testInit(0);
    resetRUT(type, RESET_HOST_PORTS);
    enumerateSetup(type, rutRoute, partnerRoute, ENUMERATE_RUT, ENUMERATE_COMPLIANT, false, true,
                   static_cast<EUSB4Version>(3), static_cast<DisableTimeSyncDuringEnumeration>(0));
    HostInterfaceWait(kAfterEnumeration);
    HALClearAndAckRxRing();
}

LoopbackTopology PrepareLoopbackTest(SETUP_TYPE type, HostInterfaceAnalyzer* analyzer)
{
    LoopbackTopology topology;
    EnumerateForTest(type, topology.rutRoute, topology.partnerRoute);
    const auto findLane = [&] {
        topology.lane =
            ConnectionManager::getConnectedRouterPort(topology.rutRoute, false, 1, EXERCISER_NO_DELAY, nullptr);
    };
    SetupAdapter::TargetLinkSpeed speed = kAnyLinkSpeed;
    if (analyzer) {
        speed = analyzer->linkSpeed();
    } else {
        HiLog().Info("Getting relevant UUT connected adapters...");
        FlushOutput(true);
        findLane();
        speed = getCableSupport(topology.rutRoute, topology.lane);
    }
    ConfigureLoopbackLink(type, topology.rutRoute, topology.partnerRoute, speed);
    if (analyzer) {
        HiLog().Info("Getting relevant UUT connected adapters...");
        FlushOutput(true);
        findLane();
    }
    topology.hostInterface = getHIAdapter(topology.rutRoute.get());
    HALGetTotalPaths(&topology.totalPaths);
    topology.maxRing = static_cast<std::uint16_t>(topology.totalPaths - 1);
    return topology;
}

LoopbackTopology PrepareRingMaxTest(SETUP_TYPE type)
{
    LoopbackTopology topology = PrepareLoopbackTest(type, nullptr);
    HiLog().Info("Testing RingMax %u", unsigned(topology.maxRing));
    FlushOutput(true);
    return topology;
}

LoopbackPath::LoopbackPath(const LoopbackTopology& topology, SETUP_TYPE type, std::uint16_t txRing,
                           std::uint16_t rxRing)
    : m_topology(topology),
      m_guard{false,
              type,
              topology.rutRoute,
              topology.partnerRoute,
              topology.lane,
              topology.hostInterface,
              kLoopbackHopId,
              static_cast<std::uint8_t>(txRing),
              static_cast<std::uint8_t>(rxRing)}
{
}

void LoopbackPath::setUp(const char* announce)
{
    if (announce) {
        HiLog().Info("%s", announce);
        HiLog().Info("Quorren->RUT->Compliance Device->RUT->Quorren");
        FlushOutput(true);
    }
    setupHostInterfaceLoopBackPath(m_topology.rutRoute, m_topology.partnerRoute, m_topology.lane,
                                   m_topology.hostInterface, m_guard.m_setupType, FLOW_CONTROL_DEDICATED,
                                   kLoopbackHopId, m_guard.m_txRing, m_guard.m_rxRing, COMPUTE_TEST_CREDITS, false,
                                   false, 0, LEAVE_RINGS);
    m_guard.m_active = true;
}

void LoopbackPath::tearDown(bool rxToo)
{
    HiLog().Info("");
    HiLog().Info("Tearing down loopback path...");
    FlushOutput(true);
    HALDisableRing(RingID{RingID::TRANSMIT, m_guard.m_txRing});
    if (rxToo)
        HALDisableRing(RingID{RingID::RECEIVE, m_guard.m_rxRing});
    tearDownHostInterfaceLoopBackPath(m_guard.m_setupType, m_topology.rutRoute, m_topology.partnerRoute,
                                      m_topology.lane, m_topology.hostInterface, kLoopbackHopId, m_guard.m_txRing,
                                      m_guard.m_rxRing, LEAVE_RINGS);
    m_guard.m_active = false;
}

void ProgramRings(std::uint16_t txRing, std::uint16_t rxRing, bool raw, bool e2e, std::uint16_t e2eHopId,
                  bool txInterrupts, bool rxInterrupts)
{
    const auto eof = static_cast<EUSB4ControlProtocol>(kDataEofPdf);
    const auto sof = static_cast<EUSB4ControlProtocol>(kDataSofPdf);
    HALSetRingControl(RingID{RingID::TRANSMIT, txRing}, raw, e2e, e2eHopId, txInterrupts, eof, sof);
    HALSetRingControl(RingID{RingID::RECEIVE, rxRing}, raw, e2e, e2eHopId, rxInterrupts, eof, sof);
}

void WaitForE2eCredits(HostInterfaceAnalyzer& analyzer, bool e2e, const char* continueLine)
{
    if (analyzer.connected()) {
        if (e2e)
            sleepForOneMinute();
        else
            HiLog().Info("E2E Flow Control Disabled, do not need to wait 1 minute.");
    }
    HiLog().Info("%s", continueLine);
    HiLog().Info("");
}

std::uint64_t InterruptCount(EUsb4InterruptType type, std::uint16_t ring)
{
    unsigned long count = 0;
    HALGetInterruptsCounter(type, ring, &count);
    return count;
}

void CheckInterrupt(const InterruptLines& lines, bool expectIssued, std::uint64_t before, std::uint64_t after,
                    const std::vector<EUSB4_Assertions>& requirements)
{
    ZelLogger& log = HiLog();
    log.Info("%s", lines.announce);
    FlushOutput(true);
    const bool issued = after > before;
    const char* line = issued ? lines.issued : lines.silent;
    const int current = static_cast<int>(after), previous = static_cast<int>(before);
    if (issued == expectIssued) {
        log.Write(TEST_STATUS_PASS, GoodCheckFormat(), line, current, previous);
    } else {
        log.Write(TEST_STATUS_ERROR, line, current, previous);
        for (const EUSB4_Assertions requirement : requirements)
            Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, requirement);
    }
    FlushOutput(true);
}

} // namespace hostinterface
