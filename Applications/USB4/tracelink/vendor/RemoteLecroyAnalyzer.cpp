// Connection, unit binding, the unit checks, the decode wait and clean-up.
#include "tracelink/vendor/RemoteLecroyAnalyzer.h"

#include <chrono>
#include <exception>
#include <string>
#include <vector>

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "groundwork/Clock.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"
#include "tracelink/common/AnalyzerVerbose.h"
#include "tracelink/common/DigitRuns.h"
#include "tracelink/protocol/AnalyzerSocket.h"
#include "tracelink/remote/ApiInterface.h"
#include "tracelink/remote/IUsbAnalyzer.h"
#include "tracelink/remote/IUsbRecOptions.h"
#include "tracelink/remote/IUsbTrace.h"
#include "tracelink/remote/IVScriptEngine.h"
#include "tracelink/vendor/AnalyzerModels.h"
#include "tracelink/vendor/AnalyzerSettings.h"

namespace
{
constexpr std::uint16_t kRequiredSoftwareVersion = 0x1012;
constexpr std::uint32_t kRemoteLecroyAnalyzerDecodeBudgetMs = 15000;
constexpr std::uint32_t kRemoteLecroyAnalyzerDecodePeriodMs = 100;
constexpr auto kPauseBeforeCleanup = std::chrono::milliseconds(300);
constexpr auto kPauseAfterCleanup = std::chrono::milliseconds(500);

std::uint16_t PortSetting()
{
    const auto text = analyzersettings::FirstFound(VNAME_ANALYZER_PORT);
    if (!text) {
        CAppState::Log()->Info("No Port number provided: using defaults (%d)", static_cast<int>(kDefaultAnalyzerPort));
        return kDefaultAnalyzerPort;
    }
    // A bad text ends construction with the conversion's own exception.
    const unsigned long long port = std::stoull(text->std_string());
    // Keeping only the low 16 bits would connect somewhere the operator never named.
    if (port > 0xFFFF)
        DoThrow<ZelRunTimeException>("Invalid analyzer port: %llu", port);
    return static_cast<std::uint16_t>(port);
}

CSafeString AddressSetting()
{
    if (const auto text = analyzersettings::FirstFound(VNAME_ANALYZER_IP_ADDRESS))
        return *text;
    CAppState::Log()->Info("No IP address provided: using defaults (%s)", kDefaultAnalyzerAddress);
    return kDefaultAnalyzerAddress;
}

// Runs a clean-up step; whatever it throws (the logger or the helper may be gone at process
// exit) must not stop the steps after it.
template <typename Step>
void Quietly(Step step) noexcept
{
    try {
        step();
    } catch (...) {
    }
}
} // namespace

RemoteLecroyAnalyzer::RemoteLecroyAnalyzer() : RemoteLecroyAnalyzer(analyzersettings::SocketBudget()) {}

RemoteLecroyAnalyzer::RemoteLecroyAnalyzer(const CSocketBudget& budget)
{
    ZelLogger& log = *CAppState::Log();
    log.Info("Connecting to Remote LeCroy System... \n(This may take several minutes)");
    FlushOutput(true);

    const CSafeString address = AddressSetting();
    const std::uint16_t port = PortSetting();
    m_socket = std::make_shared<CAnalyzerSocket>(address, port, budget);

    m_apiInterface = std::make_unique<CApiInterface>(m_socket);
    m_apiInterface->DestroyInstance();
    m_analyzers[ANALYZER_PRIMARY] = std::make_unique<IUsbAnalyzer22>(m_socket, m_apiInterface->CreateInstance());
    verifyAnalyzerInitialized(ANALYZER_PRIMARY);
    getAnalyzerSettings();

    log.Info("Waiting %u ms for analyzer to connect...", static_cast<unsigned>(m_analyzerDelay));
    FlushOutput(true);
    if (m_analyzerDelay > 0)
        Clock::sleep_for(std::chrono::milliseconds(m_analyzerDelay));

    const CSafeString found = analyzer(ANALYZER_PRIMARY).GetConnectedAnalyzersSN();
    log.Write(TEST_STATUS_PASS, Verbose, "Found Analyzers: %s", found);
    std::vector<std::uint16_t> serials;
    ForEachDigitRun(found.std_string(), "The connected analyzers' serial numbers",
                    [&](int serial) { serials.push_back(static_cast<std::uint16_t>(serial)); });
    if (serials.empty())
        DoThrow<ZelRunTimeException>("No analyzers are connected.");

    bindUnit(ANALYZER_PRIMARY, serials[0]);
    if (serials.size() >= 2) {
        m_analyzers[ANALYZER_SECONDARY] = std::make_unique<IUsbAnalyzer22>(m_socket, m_apiInterface->CreateInstance());
        bindUnit(ANALYZER_SECONDARY, serials[1]);
    }
}

void RemoteLecroyAnalyzer::bindUnit(EAnalyzerToUse unit, std::uint16_t serial)
{
    IUsbAnalyzer22& object = analyzer(unit);
    object.BindUnit(serial);
    const AnalyzerModel* model = FindAnalyzerModel(object.GetHardwareInfo());
    CAppState::Log()->Info("  Connected to %s with Serial Number %u", model ? model->name : kUnknownAnalyzerModel,
                           static_cast<unsigned>(serial));
}

void RemoteLecroyAnalyzer::getAnalyzerSettings()
{
    if (const auto raw = analyzersettings::AbsoluteInteger(analyzersettings::kUsbRawGeneration))
        m_usbRawGeneration = static_cast<std::uint32_t>(*raw) != 0;
    if (const auto delay = analyzersettings::AbsoluteInteger(analyzersettings::kAnalyzerDelay))
        m_analyzerDelay = static_cast<std::int32_t>(*delay);
}

RemoteLecroyAnalyzer::~RemoteLecroyAnalyzer() { destroyQuietly(); }

void RemoteLecroyAnalyzer::destroyQuietly() noexcept
{
    // Destroyed with the statics after the suite's clean-up: there is no log to report to, and
    // this thread's formatting buffers may be gone already. The members release what is held.
    if (!CAppState::AppStateSet())
        return;
    Quietly([] { Clock::sleep_for(kPauseBeforeCleanup); });
    for (const EAnalyzerToUse unit : {ANALYZER_PRIMARY, ANALYZER_SECONDARY}) {
        if (!m_traces[unit])
            continue;
        Quietly([&] {
            if (!didLevelDecodeFinish(unit, kRemoteLecroyAnalyzerDecodeBudgetMs, kRemoteLecroyAnalyzerDecodePeriodMs))
                CAppState::Log()->Write(TEST_STATUS_PASS, Verbose, "USB Protocol Suite was still busy during cleanup.");
        });
        m_traces[unit].reset();
    }
    if (m_apiInterface) {
        try {
            m_apiInterface->DestroyInstance();
        } catch (const std::exception& error) {
            Quietly([&] { CAppState::Log()->Abort("Failed to destroy remote Lecroy instance: %s", error.what()); });
        } catch (...) {
            // The operator's abort, or anything else: clean-up goes on.
        }
    }
    Quietly([] { Clock::sleep_for(kPauseAfterCleanup); });
}

std::uint16_t RemoteLecroyAnalyzer::getRequiredVersion(ANALYZER_VERSION kind)
{
    return kind == ANALYZER_VERSION_SOFTWARE ? kRequiredSoftwareVersion : 0;
}

bool RemoteLecroyAnalyzer::foundSecondaryAnalyzer() { return m_analyzers[ANALYZER_SECONDARY] != nullptr; }

void RemoteLecroyAnalyzer::verifyAnalyzerInitialized(EAnalyzerToUse unit)
{
    if (m_analyzers.at(unit))
        return;
    if (unit == ANALYZER_SECONDARY)
        DoThrow<ZelRunTimeException>("Secondary Analyzer device is not connected");
    DoThrow<ZelRunTimeException>("USBAnalyzer is not initialized.");
}

void RemoteLecroyAnalyzer::verifyTraceInitialized(EAnalyzerToUse unit)
{
    if (!m_traces.at(unit))
        DoThrow<ZelRunTimeException>("%s USBTrace is not initialized.", UnitWord(unit));
}

void RemoteLecroyAnalyzer::verifyVSEInitialized(EAnalyzerToUse unit)
{
    if (!m_scriptEngines.at(unit))
        DoThrow<ZelRunTimeException>("%s USBvsengine is not initialized.", UnitWord(unit));
}

void RemoteLecroyAnalyzer::verifyRecordingOptionsInitialized(EAnalyzerToUse unit)
{
    if (!m_recordingOptions.at(unit))
        DoThrow<ZelRunTimeException>("%s USBRecOption is not initialized.", UnitWord(unit));
}

IUsbAnalyzer22& RemoteLecroyAnalyzer::analyzer(EAnalyzerToUse unit)
{
    verifyAnalyzerInitialized(unit);
    return *m_analyzers[unit];
}

IUsbTrace12& RemoteLecroyAnalyzer::trace(EAnalyzerToUse unit)
{
    verifyTraceInitialized(unit);
    return *m_traces[unit];
}

IVScriptEngine& RemoteLecroyAnalyzer::scriptEngine(EAnalyzerToUse unit)
{
    verifyVSEInitialized(unit);
    return *m_scriptEngines[unit];
}

bool RemoteLecroyAnalyzer::didLevelDecodeFinish(EAnalyzerToUse unit, std::uint32_t budgetMs, std::uint32_t periodMs)
{
    ZelLogger& log = *CAppState::Log();
    CUSB4Helper& helper = *Usb4Helper();
    try {
        IUsbTrace12* current = m_traces.at(unit).get();
        if (current == nullptr) {
            if (helper.m_AnalyzerVerbose)
                log.Info("USBTrace is null, cannot call IsLevelDecodeFinished()");
            return false;
        }
        if (helper.m_AnalyzerVerbose)
            log.Info("Started waiting for IUsbTrace::IsLevelDecodeFinished  %s", helper.makeCurrentTimeString());
        bool finished = false;
        const std::uint32_t attempts = periodMs == 0 ? 0 : budgetMs / periodMs;
        for (std::uint32_t attempt = 0; attempt < attempts; ++attempt) {
            if (current->IsLevelDecodeFinished(-1) != 0) {
                finished = true;
                break;
            }
            Clock::sleep_for(std::chrono::milliseconds(periodMs));
        }
        if (helper.m_AnalyzerVerbose) {
            log.Info("Done waiting for IUsbTrace::IsLevelDecodeFinished  %s", helper.makeCurrentTimeString());
            if (!finished)
                log.Info("IUsbTrace::IsLevelDecodeFinished timed out after %u ms", budgetMs);
        }
        return finished;
    } catch (const std::exception&) {
        log.Abort("Unable to verify if trace decoding completed.");
        return false;
    }
}
