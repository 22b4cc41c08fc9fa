// A stopped recording saved as a trace in the suite run's folder on the analyzer computer, and
// the tunnelled USB3 traffic of a trace exported into a trace of its own.
#include <chrono>

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/log/TestSuiteLog.h"
#include "conformkit/state/AppState.h"
#include "groundwork/Clock.h"
#include "groundwork/DoThrow.h"
#include "groundwork/StandardFolders.h"
#include "groundwork/TimeString.h"
#include "groundwork/ZelException.h"
#include "tracelink/common/AnalyzerVerbose.h"
#include "tracelink/protocol/AnalyzerSocket.h"
#include "tracelink/remote/IUsbAnalyzer.h"
#include "tracelink/remote/IUsbTrace.h"
#include "tracelink/vendor/RemoteLecroyAnalyzer.h"

namespace
{
constexpr const char* kRemoteTraceFolder =
    "C:\\Users\\Public\\Documents\\Norvane Test Suite\\Zel Remote Traces\\Quorren";
constexpr const char* kSavedTraceTime = "%Y-%m-%d-%H-%M-%S.usb";
constexpr const char* kUsb3 = "USB3";
constexpr const char* kTraceExtension = ".usb";
constexpr std::uint32_t kDecodeBudgetMs = 15000;
constexpr std::uint32_t kDecodePeriodMs = 100;
// The analyzer software needs a moment before it writes into a folder it has just made.
constexpr auto kPauseAfterCreatingFolder = std::chrono::seconds(1);

const char* LowerUnitInsert(EAnalyzerToUse unit) { return unit == ANALYZER_SECONDARY ? "secondary " : ""; }

} // namespace

CSafeString RemoteLecroyAnalyzer::traceFolder()
{
    CSafeString folder = kRemoteTraceFolder;
    // Outside a suite run there is no run to name a folder after: the traces go to the base.
    if (const CTestSuiteLog* suite = CAppState::TestSuiteLog()) {
        folder += '\\';
        folder += suite->GetLogFileNameDateStamp();
    }
    return folder;
}

void RemoteLecroyAnalyzer::stopRecordingAndWaitForTrace(CSafeString traceName, CSafeString complianceVersion,
                                                        EAnalyzerToUse unit)
{
    ZelLogger& log = *CAppState::Log();
    CUSB4Helper& helper = *Usb4Helper();
    if (m_traces.at(unit)) {
        if (!didLevelDecodeFinish(unit, kDecodeBudgetMs, kDecodePeriodMs))
            log.Write(TEST_STATUS_PASS, Verbose, "USB Protocol Suite did not finish decoding previous %strace. Continuing...",
                      LowerUnitInsert(unit));
        m_traces[unit].reset();
    }
    if (helper.m_AnalyzerVerbose)
        log.Info("Calling IAnalyzer::StopRecordingAndWaitForTrace  %s", helper.makeCurrentTimeString());
    IUsbAnalyzer22& object = analyzer(unit);
    m_traces[unit] = std::make_unique<IUsbTrace12>(m_socket, object.StopRecordingAndWaitForTrace());

    if (didLevelDecodeFinish(unit, kDecodeBudgetMs, kDecodePeriodMs))
        log.Write(TEST_STATUS_PASS, Verbose, "%sTrace decoding complete. Saving decoded trace...",
                  unit == ANALYZER_SECONDARY ? "Secondary " : "");
    else
        log.Write(TEST_STATUS_PASS, Verbose, "Continuing to decode %strace while saving...", LowerUnitInsert(unit));
    FlushOutput(false);

    const CSafeString time = MakeCurrentTimeString(kSavedTraceTime);
    const CSafeString folder = traceFolder();
    CSafeString file = folder;
    file += '\\';
    file += traceName;
    file += '_';
    file += time;
    object.CreateUserFolder(folder);
    Clock::sleep_for(kPauseAfterCreatingFolder);

    log.Info("Saving trace as \"%s_%s\" (This may take several minutes)\n", traceName, time);
    log.Info("(Trace will be located in \"%s\" on the Remote LeCroy System)", folder);
    FlushOutput(true);
    m_traces[unit]->AddComplianceVersion(complianceVersion);
    m_traces[unit]->SaveAs(MakeShortPath(file));
}

void RemoteLecroyAnalyzer::ExportUSB4TunneledTrafficToTrace(EUSB4AnalyzerTunneledProtocol protocol,
                                                            EAnalyzerToUse unit)
{
    ZelLogger& log = *CAppState::Log();
    if (protocol != USB4_TUNNELED_USB3)
        DoThrow<ZelRunTimeException>("Trace Analysis of Exported PCIe and Exported DP traces is not supported.");
    if (!didLevelDecodeFinish(unit, kDecodeBudgetMs, kDecodePeriodMs))
        log.Write(TEST_STATUS_PASS, Verbose, "USB Protocol Suite did not finish decoding previous %strace. Continuing...",
                  LowerUnitInsert(unit));
    const CSafeString name = trace(unit).GetName();
    CSafeString file = traceFolder();
    file += '\\';
    file += name;
    file += '_';
    file += kUsb3;
    file += kTraceExtension;

    log.Info("Exporting Tunneled %s Traffic from %sUSB4 Trace to \"%s_%s%s\"...", kUsb3, LowerUnitInsert(unit), name,
             kUsb3, kTraceExtension);
    FlushOutput(true);
    const CSafeString shortFile = MakeShortPath(file);
    m_traces[unit]->ExportUSB4TunneledProtocolTraffic(shortFile, static_cast<std::uint8_t>(protocol));
    log.Info("Switching to %s Trace Analysis%s...", kUsb3, unit == ANALYZER_SECONDARY ? " for secondary trace" : "");
    FlushOutput(true);

    m_traces[unit].reset();
    IUsbAnalyzer22& object = analyzer(unit);
    m_traces[unit] = std::make_unique<IUsbTrace12>(m_socket, object.OpenFile(shortFile));
}
