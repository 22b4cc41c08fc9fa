// Recording, recording options, generation, scripts, files, versions and restarts of a unit.
#include <optional>

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"
#include "tracelink/common/AnalyzerVerbose.h"
#include "tracelink/protocol/AnalyzerSocket.h"
#include "tracelink/remote/IUsbAnalyzer.h"
#include "tracelink/remote/IUsbRecOptions.h"
#include "tracelink/remote/IUsbTrace.h"
#include "tracelink/remote/IVScriptEngine.h"
#include "tracelink/vendor/AnalyzerModels.h"
#include "tracelink/vendor/AnalyzerSettings.h"
#include "tracelink/vendor/RemoteLecroyAnalyzer.h"

namespace
{
// Open modes of the analyzer software's user files.
constexpr int kOpenForWriting = 146;
constexpr int kOpenForReading = 145;
constexpr const char* kKeepRecordingOptions = "DO_NOT_CHANGE_RECORDING_OPTIONS";
// Recording options the system changes.
constexpr int kOptionUsbRawGeneration = 19;
constexpr int kOptionCatcSync = 14;
// The exerciser function is switched only by software newer than 8.75.
constexpr std::uint16_t kLastVersionWithoutExerciserSwitch = 0x875;

// Remote mode code of a restart into the mode, or nothing for a value of no mode.
std::optional<int> RestartModeCode(std::uint32_t mode)
{
    switch (mode) {
    case ANALYZER_RESET_LEGACY:
        return 4;
    case ANALYZER_RESET_USB4:
        return 2;
    default:
        CAppState::Log()->Abort("Internal error - invalid LeCroy restart ");
        return std::nullopt;
    }
}

const AnalyzerModel& KnownModel(std::int64_t hardwareCode)
{
    const AnalyzerModel* model = FindAnalyzerModel(hardwareCode);
    if (model == nullptr)
        DoThrow<ZelRunTimeException>("Unsupported Analyzer Connected.");
    return *model;
}

// The time text of an operation's verbose line, taken once when it starts.
struct VerboseCall {
    bool on = AnalyzerVerbose();
    CSafeString time = Usb4Helper()->makeCurrentTimeString();
};
} // namespace

void RemoteLecroyAnalyzer::modifyFile(const CSafeString& path, std::uint64_t offset, const CSafeString& text)
{
    IUsbAnalyzer22& files = analyzer(ANALYZER_PRIMARY);
    const std::uint64_t handle = files.OpenUserFile(path, kOpenForWriting);
    files.SeekUserFile(handle, static_cast<std::int64_t>(offset));
    files.WriteUserFile(handle, text);
    files.CloseUserFile(handle);
}

CSafeString RemoteLecroyAnalyzer::readFile(const CSafeString& path)
{
    IUsbAnalyzer22& files = analyzer(ANALYZER_PRIMARY);
    const std::uint64_t handle = files.OpenUserFile(path, kOpenForReading);
    const std::uint64_t size = files.GetUserFileSize(handle);
    CSafeString text;
    files.ReadUserFile(handle, size, text);
    files.CloseUserFile(handle);
    return text;
}

void RemoteLecroyAnalyzer::exists(const CSafeString& path)
{
    IUsbAnalyzer22& files = analyzer(ANALYZER_PRIMARY);
    files.CloseUserFile(files.OpenUserFile(path, kOpenForReading));
}

void RemoteLecroyAnalyzer::startRecording(EAnalyzerToUse unit) { analyzer(unit).StartRecording(kKeepRecordingOptions); }

void RemoteLecroyAnalyzer::stopRecording(bool abortUpload, EAnalyzerToUse unit)
{
    const VerboseCall verbose;
    if (verbose.on)
        WriteAnalyzerVerbose("Calling IAnalyzer::StopRecording abortUpload = %d  %s", abortUpload ? 1 : 0, verbose.time);
    analyzer(unit).StopRecording(abortUpload ? 1 : 0);
}

void RemoteLecroyAnalyzer::applyRecordingOptions(CSafeString recordingOptions, EAnalyzerToUse unit)
{
    analyzer(unit).ApplyRecordingOptions(recordingOptions);
}

void RemoteLecroyAnalyzer::setUserRecordingConfiguration(CSafeString recordingOptions, EAnalyzerToUse unit)
{
    if (AnalyzerVerbose()) {
        WriteAnalyzerVerbose("Applying User Configuration Settings to Recording File...");
        WriteAnalyzerVerbose(".usbraw Generation %s.", m_usbRawGeneration ? "enabled" : "disabled");
    }
    setUsbRawGeneration(recordingOptions, m_usbRawGeneration, unit);
}

void RemoteLecroyAnalyzer::setUsbRawGeneration(CSafeString recordingOptions, bool enable, EAnalyzerToUse unit)
{
    rewriteRecordingOptions(recordingOptions, kOptionUsbRawGeneration, enable ? 1 : 0, unit);
}

void RemoteLecroyAnalyzer::setCATCSync(CSafeString recordingOptions, bool sync, EAnalyzerToUse unit)
{
    rewriteRecordingOptions(recordingOptions, kOptionCatcSync, sync ? 0 : 1, unit);
}

void RemoteLecroyAnalyzer::rewriteRecordingOptions(const CSafeString& file, int option, int value, EAnalyzerToUse unit)
{
    m_recordingOptions.at(unit).reset();
    IUsbAnalyzer22& object = analyzer(unit);
    m_recordingOptions[unit] = std::make_unique<IUsbRecOptions2>(m_socket, object.GetRecordingOptions());
    IUsbRecOptions2& options = *m_recordingOptions[unit];
    options.Load(file);
    options.ChangeUsbRecordingOptionSetting(option, value);
    options.Save(file);
}

void RemoteLecroyAnalyzer::startGeneration(CSafeString generationFile, EAnalyzerToUse unit)
{
    const VerboseCall verbose;
    if (verbose.on)
        WriteAnalyzerVerbose("Calling IUsbAnalyzer22::StartUSB4Generation with var %s  %s", generationFile,
                             verbose.time);
    analyzer(unit).StartUSB4Generation(generationFile);
}

void RemoteLecroyAnalyzer::stopGeneration(EAnalyzerToUse unit)
{
    const VerboseCall verbose;
    if (verbose.on)
        WriteAnalyzerVerbose("Calling IUsbAnalyzer22::StopUSB4Generation %s", verbose.time);
    analyzer(unit).StopUSB4Generation();
}

void RemoteLecroyAnalyzer::resumeGeneration(EAnalyzerToUse unit)
{
    const VerboseCall verbose;
    if (verbose.on)
        WriteAnalyzerVerbose("Calling IUsbAnalyzer22::ResumeUSB4Generation %s", verbose.time);
    analyzer(unit).ResumeUSB4Generation();
}

void RemoteLecroyAnalyzer::waitForGenerationIdle(std::int64_t waitMs, int* timeUsedMs, int* done, EAnalyzerToUse unit)
{
    const VerboseCall verbose;
    const auto wait = static_cast<std::uint32_t>(waitMs);
    if (verbose.on)
        WriteAnalyzerVerbose("Calling IUsbAnalyzer22::WaitForUSB4GenerationIdle(waitTime=0x%x) %s", wait, verbose.time);
    analyzer(unit).WaitForUSB4GenerationIdle(static_cast<int>(wait), timeUsedMs, done);
}

void RemoteLecroyAnalyzer::waitForGenerationPauseTag(std::int64_t waitMs, int& spentMs, int& tag, int& done,
                                                     EAnalyzerToUse unit)
{
    const VerboseCall verbose;
    const auto wait = static_cast<std::uint32_t>(waitMs);
    if (verbose.on)
        WriteAnalyzerVerbose("Calling IUsbAnalyzer22::WaitForUSB4GenerationPauseTag(waitTime=0x%x) %s", wait,
                             verbose.time);
    analyzer(unit).WaitForUSB4GenerationPauseTag(static_cast<int>(wait), spentMs, tag, done);
}

bool RemoteLecroyAnalyzer::initUSBvsengine(CSafeString script, EAnalyzerToUse unit)
{
    CUSB4Helper& helper = *Usb4Helper();
    // The engine of the last script goes without a stop request.
    m_scriptEngines.at(unit).reset();
    const CSafeString time = helper.makeCurrentTimeString();
    if (helper.m_AnalyzerVerbose)
        WriteAnalyzerVerbose("Calling GetVScriptEngine  %s", time);
    const std::uint64_t id = trace(unit).GetVScriptEngine(script);
    if (helper.m_AnalyzerVerbose)
        WriteAnalyzerVerbose("Return from GetVScriptEngine %s  %s", id != 0 ? "SUCCEED" : "FAIL", time);
    if (id == 0)
        return false;
    m_scriptEngines[unit] = std::make_unique<IVScriptEngine>(m_socket, id);
    return true;
}

void RemoteLecroyAnalyzer::releaseUSBvsengine(EAnalyzerToUse unit)
{
    auto& engine = m_scriptEngines.at(unit);
    if (!engine)
        return;
    // A failing stop keeps the engine, so it can be stopped again.
    engine->Stop();
    engine.reset();
}

int RemoteLecroyAnalyzer::runVSScript(EAnalyzerToUse unit) { return scriptEngine(unit).RunVScript(); }

void RemoteLecroyAnalyzer::setScriptVar(CSafeString name, const CSafeString& value, EAnalyzerToUse unit)
{
    const VerboseCall verbose;
    if (verbose.on)
        WriteAnalyzerVerbose("Calling IVScriptEngine::SetScriptVar with var %s  %s", name, verbose.time);
    scriptEngine(unit).SetScriptVar(name, value);
}

void RemoteLecroyAnalyzer::getScriptVar(CSafeString name, CSafeString& value, EAnalyzerToUse unit)
{
    const VerboseCall verbose;
    if (verbose.on)
        WriteAnalyzerVerbose("Calling IVScriptEngine::GetScriptVar with varName %s  %s", name, verbose.time);
    value = scriptEngine(unit).GetScriptVar(name);
}

std::int64_t RemoteLecroyAnalyzer::getPacketsCount(EAnalyzerToUse unit) { return trace(unit).GetPacketsCount(); }

std::uint16_t RemoteLecroyAnalyzer::getVersion(ANALYZER_VERSION kind, EAnalyzerToUse unit)
{
    return static_cast<std::uint16_t>(analyzer(unit).GetVersion(static_cast<std::uint8_t>(kind)));
}

int RemoteLecroyAnalyzer::getAnalyzerSpeed(EAnalyzerToUse unit)
{
    return KnownModel(analyzer(unit).GetHardwareInfo()).speed;
}

bool RemoteLecroyAnalyzer::getAnalyzerAsymmetricSupport(EAnalyzerToUse unit)
{
    return KnownModel(analyzer(unit).GetHardwareInfo()).asymmetricLinks;
}

void RemoteLecroyAnalyzer::usbUnplugPlug(EAnalyzerToUse unit) { analyzer(unit).UsbUnplugPlug(); }

void RemoteLecroyAnalyzer::enableExerciser(bool enable, EAnalyzerToUse unit)
{
    if (getVersion(ANALYZER_VERSION_SOFTWARE, ANALYZER_PRIMARY) <= kLastVersionWithoutExerciserSwitch)
        return;
    IUsbAnalyzer22& object = analyzer(unit);
    // The request log masks the key; nothing here writes it.
    object.SetInformationString(analyzersettings::ExerciserAccessString(), enable ? 1 : 0);
}

bool RemoteLecroyAnalyzer::isRestartRequired(AnalyzerResetQuery query, EAnalyzerToUse unit)
{
    const std::optional<int> code = RestartModeCode(query);
    if (!code)
        return false;
    return analyzer(unit).IsRestartRequired(*code);
}

void RemoteLecroyAnalyzer::restartAnalyzer(AnalyzerReset mode, EAnalyzerToUse unit)
{
    const std::optional<int> code = RestartModeCode(mode);
    if (!code)
        return;
    analyzer(unit).RestartAnalyzer(*code);
}
