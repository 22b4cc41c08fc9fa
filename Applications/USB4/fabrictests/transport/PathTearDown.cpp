#include "fabrictests/transport/PathTearDown.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabrictests/procedures/TestAnalyzer.h"
#include "fabrictests/setup/TransportCommon.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/texts/USB4Texts.h"
#include "groundwork/Clock.h"
#include "hostchecks/common/Delays.h"

#include <chrono>

namespace path_teardown {

namespace {

constexpr auto REQ_VALID_WRITE_ANSWERED = static_cast<EUSB4_Assertions>(791); // 5.4.1

constexpr unsigned short kPacketBytes = 8;
constexpr auto kEndOfFramePdf = static_cast<EUSB4ControlProtocol>(13);
constexpr unsigned short kAdpCs3 = 3;
constexpr std::uint32_t kSharedBufferingCapable = 0x80000000;
constexpr unsigned long kValidMask = 0x80000000;
constexpr unsigned long kPendingPacketsMask = 1ul << 60;
constexpr auto kPendingTimeout = std::chrono::milliseconds(500);
constexpr auto kEnumerationSettle = std::chrono::milliseconds(600);
constexpr unsigned kPacketsAfterTearDown = 4;
constexpr unsigned kTearDownMicroseconds = 2;

} // namespace

std::vector<FLOW_CONTROL> FlowControlIterations(bool sharedBufferingCapable)
{
    std::vector<FLOW_CONTROL> modes{FLOW_CONTROL_DISABLED, FLOW_CONTROL_DEDICATED};
    if (sharedBufferingCapable) {
        modes.push_back(FLOW_CONTROL_RESTRICTED_SHARED);
        modes.push_back(FLOW_CONTROL_SHARED);
    }
    return modes;
}

bool PrepareAnalyzer(TransportAnalyzerRun& run, bool reportFailure)
{
    ZelLogger& log = *CAppState::Log();
    if (run.usage == ANALYZER_BETWEEN_UNITS) {
        const bool ready = run.analyzer.initializeAnalyzer(ANALYZER_BETWEEN_UNITS, REPORT_ANALYZER_FAILURE);
        if (!ready && reportFailure)
            log.Write(TEST_STATUS_ABORT, "Analyzer required for this test.  Not all test steps can be completed.");
        if (ready || !reportFailure)
            run.analyzer.applyRecordingOptions(AnalyzersManager::RECORDING_FILE_2_LANE,
                                               [] { HALClearAndAckRxRing(); }, ANALYZER_PRIMARY);
    }
    if (run.usage == ANALYZER_NONE ||
        run.analyzer.m_analyzersManager.isAnalyzerConnected(run.analyzer.m_analyzerType, ANALYZER_PRIMARY))
        return true;
    log.Write(TEST_STATUS_ABORT, "Analyzer is not connected.  Cannot continue.");
    FlushOutput(true);
    return false;
}

void StartIteration(TransportAnalyzerRun& run, FLOW_CONTROL mode)
{
    ZelLogger& log = *CAppState::Log();
    log.Info("");
    log.Info("===============================");
    log.Info("Starting %s Iteration...", TransportCommon::getFlowControlString(mode).get());
    log.Info("===============================");
    log.Info("");
    if (run.usage == ANALYZER_BETWEEN_UNITS) {
        log.Info("Starting Analyzer...");
        run.analyzer.startAnalyzer(AnalyzersManager::RECORDING_FILE_2_LANE, [] { HALClearAndAckRxRing(); },
                                   ANALYZER_PRIMARY);
        log.Info("");
    }
    if (run.setup == AN_HOST_DFP1 && ConnectionManager::getUSB4Version(CSafeString(run.rut.get())) == USB4_VERSION_2_0)
        testInit(0);
    PrepareRouterUnderTest(run, false);
    Clock::sleep_for(kEnumerationSettle);
    HALClearAndAckRxRing();
}

bool SharedBufferingCapable(const TransportAnalyzerRun& run, std::uint8_t port)
{
    std::uint32_t cs3 = 0;
    HALReadDwordFromUSB4ConfigurationSpace(run.rut.get(), port, "PORT", kAdpCs3, &cs3, PASSIVE_PROCESS,
                                           EXERCISER_NO_DELAY);
    return (cs3 & kSharedBufferingCapable) != 0;
}

unsigned SendMainPathPackets(unsigned count, bool expectBack)
{
    ZelLogger& log = *CAppState::Log();
    unsigned back = 0;
    for (unsigned j = 1; j <= count; ++j) {
        log.DoWritePrintOnly(0, ". ");
        FlushOutput(true);
        EUSB4EventCode result = NO_ERROR;
        HALSendUSB4HostInterfaceTunneledPacket(kMainRing, kPacketBytes, INCREMENTAL_DOUBLEWORD, false, &result,
                                               !expectBack, kEndOfFramePdf, PDF_READ);
        bool received = false;
        HALCheckIfTunneledPacketReceived(&received, kMainRing, false);
        back += received ? 1 : 0;
        if (expectBack && !received)
            log.Write(TEST_STATUS_WARNING, "Packet %u was not received back", j);
        if (!expectBack && received)
            log.Write(TEST_STATUS_WARNING, "Packet %u was received on the loopback Path.", j);
        HALClearRxRing(kMainRing);
    }
    return back;
}

void ReadPartnerMarker(const TransportAnalyzerRun& run)
{
    std::uint32_t ignored = 0;
    HALReadDwordFromUSB4ConfigurationSpace(run.partner.get(), 0, "DEVICE", 0, &ignored, PASSIVE_PROCESS,
                                           EXERCISER_NO_DELAY);
}

EUSB4EventCode ClearValid(const TransportAnalyzerRun& run, std::uint8_t adapter, unsigned short dword)
{
    auto code = static_cast<EUSB4EventCode>(NO_ERROR);
    HALWriteQwordWithMaskToUSB4ConfigurationSpace(run.rut.get(), adapter, "PATH", dword, 0, kValidMask, &code);
    return code;
}

void CheckWriteResponse(EUSB4EventCode code)
{
    if (code == NO_ERROR) {
        LogPass("Verified that UUT sent a Write Response for the write to the Valid bit.");
        return;
    }
    LogRequirementFailure(REQ_VALID_WRITE_ANSWERED, "No Write Response was received for the write to the Valid bit: %s",
                          CUSB4Helper::EventCodeDescription(code, 1).get());
}

void PollPendingPackets(const TransportAnalyzerRun& run, std::uint8_t adapter, unsigned short dword)
{
    const auto deadline = Clock::now() + kPendingTimeout;
    bool late = false;
    for (;;) {
        late = Clock::now() > deadline;
        unsigned long entry = 0;
        HALReadQwordFromUSB4ConfigurationSpace(run.rut.get(), adapter, "PATH", dword, &entry);
        if ((entry & kPendingPacketsMask) == 0 || late)
            break;
    }
    if (late)
        CAppState::Log()->Write(TEST_STATUS_FAIL, "Time out (%ums) for Polling Pending Packets bit",
                                static_cast<unsigned>(kPendingTimeout.count()));
}

void SendPacketsAfterTearDown(EUSB4_Assertions requirement, const char* pathName)
{
    ZelLogger& log = *CAppState::Log();
    HALClearRxRing(kMainRing);
    log.Info("Waiting tTeardown time (2us)...");
    delayus(kTearDownMicroseconds);
    log.Info("Sending 4 Tunneled Packets on the %s...", pathName);
    const unsigned received = SendMainPathPackets(kPacketsAfterTearDown, false);
    log.Info("Verifying that the Tunneled Packets were not received on the %s...", pathName);
    if (received != 0)
        LogRequirementFailure(requirement, "%u Tunneled Packets were received on the %s (Expected 0).", received,
                              pathName);
    else
        LogPass("Verified that %u Tunneled Packets were received on the %s.", received, pathName);
}

} // namespace path_teardown
