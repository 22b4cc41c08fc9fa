#include "tracelink/facade/Analyzer.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "facade/internal/FailurePatterns.h"
#include "tracelink/common/AppVersionText.h"
#include "tracelink/vendor/AnalyzerVendor.h"

using namespace facade;

void Analyzer::startRecording(EAnalyzerToUse unit)
{
    AbortRethrow("startRecording", [&] { m_vendor->startRecording(unit); });
}

void Analyzer::stopRecording(int abortUpload, EAnalyzerToUse unit)
{
    AbortRethrow("stopRecording", [&] { m_vendor->stopRecording(abortUpload != 0, unit); });
}

void Analyzer::stopRecordingAndWaitForTrace(sv traceName, EAnalyzerToUse unit)
{
    AbortRethrow("stopRecordingAndWaitForTrace",
                 [&] { m_vendor->stopRecordingAndWaitForTrace(CSafeString(traceName), AppVersionText(), unit); });
}

std::uint16_t Analyzer::getVersion(ANALYZER_VERSION kind, EAnalyzerToUse unit)
{
    return AbortOr("getVersion", std::uint16_t(0), [&] { return m_vendor->getVersion(kind, unit); });
}

std::uint16_t Analyzer::getRequiredVersion(ANALYZER_VERSION kind) { return m_vendor->getRequiredVersion(kind); }

std::int64_t Analyzer::getPacketsCount(EAnalyzerToUse unit)
{
    return AbortOr("getPacketsCount", std::int64_t(0), [&] { return m_vendor->getPacketsCount(unit); });
}

bool Analyzer::foundSecondaryAnalyzer() { return m_vendor->foundSecondaryAnalyzer(); }

bool Analyzer::exists(const CSafeString& path)
{
    try {
        m_vendor->exists(path);
        return true;
    } catch (const ZelException&) {
        return false;
    }
}

CSafeString Analyzer::readFile(const CSafeString& path)
{
    try {
        return m_vendor->readFile(path);
    } catch (const ZelException&) {
        DoThrow<ZelRunTimeException>("Cannot read file %s", path);
    }
}

void Analyzer::modifyFile(const CSafeString& path, std::uint64_t offset, const CSafeString& text)
{
    AbortRethrow("modifyFile", [&] { m_vendor->modifyFile(path, offset, text); });
}

bool Analyzer::ExportUSB4TunneledTraffic(EUSB4AnalyzerTunneledProtocol protocol, EAnalyzerToUse unit)
{
    try {
        m_vendor->ExportUSB4TunneledTrafficToTrace(protocol, unit);
        return true;
    } catch (const ZelException& error) {
        CAppState::Log()->Abort("Failed to export USB4 Tunneled Traffic: %s", error.what());
        throw ZelException(error.what(), error.Status());
    }
}

bool Analyzer::releaseUSBvsengine(EAnalyzerToUse unit)
{
    return AbortFalse("releaseUSBvsengine", [&] { m_vendor->releaseUSBvsengine(unit); });
}

bool Analyzer::setCATCSync(sv recordingOptions, bool sync, EAnalyzerToUse unit)
{
    return AbortFalse("setCATCSync", [&] { m_vendor->setCATCSync(CSafeString(recordingOptions), sync, unit); });
}

bool Analyzer::runVSScript(EAnalyzerToUse unit)
{
    return AbortOr("runVSScript", false, [&] { return m_vendor->runVSScript(unit) != 0; });
}

bool Analyzer::setUsbRawGeneration(sv recordingOptions, bool enable, EAnalyzerToUse unit)
{
    return AbortFalse("setUsbRawGeneration",
                      [&] { m_vendor->setUsbRawGeneration(CSafeString(recordingOptions), enable, unit); });
}

int Analyzer::getAnalyzerSpeed(EAnalyzerToUse unit)
{
    return NewException("getAnalyzerSpeed", [&] { return m_vendor->getAnalyzerSpeed(unit); });
}

bool Analyzer::isRestartRequired(EAnalyzerToUse unit, AnalyzerResetQuery query)
{
    return AbortOr("isRestartRequired", false, [&] { return m_vendor->isRestartRequired(query, unit); });
}

void Analyzer::restartAnalyzer(EAnalyzerToUse unit, AnalyzerReset mode)
{
    AbortRethrow("restartAnalyzer", [&] { m_vendor->restartAnalyzer(mode, unit); });
}

void Analyzer::enableExerciser(int enable, EAnalyzerToUse unit)
{
    AbortRethrow("enableExerciser", [&] { m_vendor->enableExerciser(enable != 0, unit); });
}

bool Analyzer::initUSBVSEngine(sv script, EAnalyzerToUse unit)
{
    return AbortOr("initUSBVSEngine", false, [&] { return m_vendor->initUSBvsengine(CSafeString(script), unit); });
}

bool Analyzer::resumeGenerator(EAnalyzerToUse unit)
{
    return AbortFalse("resumeGenerator", [&] { m_vendor->resumeGeneration(unit); });
}

bool Analyzer::resumeExerciser(EAnalyzerToUse unit) { return resumeGenerator(unit); }

bool Analyzer::stopAnalyzerAndInitTrace(sv traceName, EAnalyzerToUse unit)
{
    AbortRethrow("stopAnalyzerAndInitTrace", [&] { stopRecordingAndWaitForTrace(traceName, unit); });
    return true;
}

void Analyzer::waitForGeneratorIdle(int waitMs, int& timeUsedMs, bool& done, EAnalyzerToUse unit)
{
    AbortRethrow("waitForGeneratorIdle", [&] {
        int doneFlag = 0;
        m_vendor->waitForGenerationIdle(static_cast<std::int64_t>(waitMs), &timeUsedMs, &doneFlag, unit);
        done = doneFlag != 0;
    });
}

bool Analyzer::setUserRecordingConfiguration(sv recordingOptions, EAnalyzerToUse unit)
{
    return AbortFalse("setUserRecordingConfiguration",
                      [&] { m_vendor->setUserRecordingConfiguration(CSafeString(recordingOptions), unit); });
}

bool Analyzer::applyRecordingOptions(sv recordingOptions, EAnalyzerToUse unit)
{
    return AbortFalse("applyRecordingOptions",
                      [&] { m_vendor->applyRecordingOptions(CSafeString(recordingOptions), unit); });
}

bool Analyzer::getAnalyzerAsymmetricSupport(EAnalyzerToUse unit)
{
    return NewException("getAnalyzerAsymmetricSupport", [&] { return m_vendor->getAnalyzerAsymmetricSupport(unit); });
}

void Analyzer::stopGenerator(EAnalyzerToUse unit)
{
    AbortRethrow("stopGenerator", [&] { m_vendor->stopGeneration(unit); });
}

bool Analyzer::stopExerciser(EAnalyzerToUse unit)
{
    return AbortFalse("stopExerciser", [&] { stopGenerator(unit); });
}

bool Analyzer::usbUnplugPlug(EAnalyzerToUse unit)
{
    return AbortFalse("usbUnplugPlug", [&] { m_vendor->usbUnplugPlug(unit); });
}

bool Analyzer::stopAnalyzer(EAnalyzerToUse unit)
{
    // Stopping never aborts the upload: the trace is wanted.
    return AbortFalse("stopAnalyzer", [&] { stopRecording(0, unit); });
}

void Analyzer::startGenerator(sv generationFile, EAnalyzerToUse unit)
{
    AbortRethrow("startGenerator", [&] { m_vendor->startGeneration(CSafeString(generationFile), unit); });
}

bool Analyzer::startExerciser(sv generationFile, EAnalyzerToUse unit)
{
    return AbortFalse("startExerciser", [&] { startGenerator(generationFile, unit); });
}

bool Analyzer::startAnalyzer(EAnalyzerToUse unit)
{
    return AbortFalse("startAnalyzer", [&] { startRecording(unit); });
}

bool DoSetScriptVar(IAnalyzerVendor* vendor, basic_sv_wrapper<char> name, basic_sv_wrapper<char> valueText,
                    EAnalyzerToUse unit)
{
    return AbortFalse("DoSetScriptVar", [&] { vendor->setScriptVar(CSafeString(name), CSafeString(valueText), unit); });
}

bool DoGetScriptVar(IAnalyzerVendor* vendor, basic_sv_wrapper<char> name, CSafeString& valueText,
                    EAnalyzerToUse unit)
{
    return AbortFalse("DoGetScriptVar", [&] { vendor->getScriptVar(CSafeString(name), valueText, unit); });
}

bool Analyzer::setScriptVar(sv name, int value, EAnalyzerToUse unit)
{
    return DoSetScriptVar(m_vendor, name, CSafeString::to_string(value), unit);
}

bool Analyzer::setScriptVar(sv name, bool value, EAnalyzerToUse unit)
{
    return DoSetScriptVar(m_vendor, name, value ? "1" : "0", unit);
}

CSafeString Analyzer::getScriptVar(sv name, EAnalyzerToUse unit)
{
    CSafeString value;
    if (!DoGetScriptVar(m_vendor, name, value, unit))
        value.clear();
    return value;
}

bool Analyzer::getScriptVar(sv name, CSafeString& value, EAnalyzerToUse unit)
{
    CSafeString read;
    if (!DoGetScriptVar(m_vendor, name, read, unit))
        return false;
    value = read;
    return true;
}

bool Analyzer::getScriptVar(sv name, int& value, EAnalyzerToUse unit)
{
    CSafeString text;
    if (!DoGetScriptVar(m_vendor, name, text, unit))
        return false;
    const char* begin = text.get();
    char* end = nullptr;
    errno = 0;
    const long long number = std::strtoll(begin, &end, 10);
    if (end == begin) {
        CAppState::Log()->Abort("%s: cannot convert %s to int: not a number", "getScriptVar", text);
        return false;
    }
    if (errno == ERANGE || number < INT_MIN || number > INT_MAX) {
        CAppState::Log()->Abort("%s: cannot convert %s to int: out of bounds", "getScriptVar", text);
        return false;
    }
    value = static_cast<int>(number);
    return true;
}
