#pragma once
// The analyzer system of a test as one object: every operation goes to the one vendor
// implementation, with the library's failure handling around it (log and return false, log and
// rethrow, or a new exception). Only ZelException failures are handled; others pass.
#include <cstdint>
#include <vector>

#include "groundwork/SafeString.h"
#include "groundwork/SvWrapper.h"
#include "tracelink/common/AnalyzerTypes.h"

class IAnalyzerVendor;

class ProtocolResource
{
public:
    virtual ~ProtocolResource() = default;
};

class Bridge : public ProtocolResource
{
};

class Analyzer : public Bridge
{
public:
    using sv = basic_sv_wrapper<char>;

    explicit Analyzer(IAnalyzerVendor* vendor) : m_vendor(vendor) {}
    ~Analyzer() override = default;

    virtual void startRecording(EAnalyzerToUse unit);
    virtual void stopRecording(int abortUpload, EAnalyzerToUse unit);
    // Records the application's version in the trace.
    virtual void stopRecordingAndWaitForTrace(sv traceName, EAnalyzerToUse unit);
    virtual std::uint16_t getVersion(ANALYZER_VERSION kind, EAnalyzerToUse unit);
    virtual std::uint16_t getRequiredVersion(ANALYZER_VERSION kind);
    virtual std::int64_t getPacketsCount(EAnalyzerToUse unit);

    IAnalyzerVendor* getVendor() const noexcept { return m_vendor; }
    bool foundSecondaryAnalyzer();

    // Remote files, always through the primary unit.
    bool exists(const CSafeString& path);
    CSafeString readFile(const CSafeString& path);
    void modifyFile(const CSafeString& path, std::uint64_t offset, const CSafeString& text);

    bool ExportUSB4TunneledTraffic(EUSB4AnalyzerTunneledProtocol protocol, EAnalyzerToUse unit);
    bool releaseUSBvsengine(EAnalyzerToUse unit);
    bool setCATCSync(sv recordingOptions, bool sync, EAnalyzerToUse unit);
    bool runVSScript(EAnalyzerToUse unit);
    bool setUsbRawGeneration(sv recordingOptions, bool enable, EAnalyzerToUse unit);
    int getAnalyzerSpeed(EAnalyzerToUse unit);
    bool isRestartRequired(EAnalyzerToUse unit, AnalyzerResetQuery query);
    void restartAnalyzer(EAnalyzerToUse unit, AnalyzerReset mode);
    void enableExerciser(int enable, EAnalyzerToUse unit);
    bool initUSBVSEngine(sv script, EAnalyzerToUse unit);
    bool resumeGenerator(EAnalyzerToUse unit);
    bool resumeExerciser(EAnalyzerToUse unit);
    bool stopAnalyzerAndInitTrace(sv traceName, EAnalyzerToUse unit);
    void waitForGeneratorIdle(int waitMs, int& timeUsedMs, bool& done, EAnalyzerToUse unit);
    bool setUserRecordingConfiguration(sv recordingOptions, EAnalyzerToUse unit);
    bool applyRecordingOptions(sv recordingOptions, EAnalyzerToUse unit);
    bool getAnalyzerAsymmetricSupport(EAnalyzerToUse unit);
    void stopGenerator(EAnalyzerToUse unit);
    bool stopExerciser(EAnalyzerToUse unit);
    bool usbUnplugPlug(EAnalyzerToUse unit);
    bool stopAnalyzer(EAnalyzerToUse unit);
    void startGenerator(sv generationFile, EAnalyzerToUse unit);
    bool startExerciser(sv generationFile, EAnalyzerToUse unit);
    bool startAnalyzer(EAnalyzerToUse unit);

    // Script variables travel as text.
    bool setScriptVar(sv name, int value, EAnalyzerToUse unit);
    bool setScriptVar(sv name, bool value, EAnalyzerToUse unit);
    // Empty when it cannot be read.
    CSafeString getScriptVar(sv name, EAnalyzerToUse unit);
    // value is assigned only on success.
    bool getScriptVar(sv name, CSafeString& value, EAnalyzerToUse unit);
    bool getScriptVar(sv name, int& value, EAnalyzerToUse unit);

    // The exerciser's waits: one remote request each.
    bool waitForExerciserIdle(EAnalyzerToUse unit, std::uint32_t waitMs);
    bool startExerciserAndWait(sv generationFile, EAnalyzerToUse unit, std::uint32_t waitMs);
    void waitForExerciserPauseTag(int waitMs, int& spentMs, int& tag, int& done, EAnalyzerToUse unit);
    // Appends the numbers of a script variable.
    void getScriptArray(sv name, std::vector<std::int32_t>& values, EAnalyzerToUse unit);
    // Appends timestamps, each the sum of a pair of numbers.
    void getTimestampArray(sv name, std::vector<std::uint64_t>& values, EAnalyzerToUse unit);

private:
    IAnalyzerVendor* m_vendor;
};

bool DoSetScriptVar(IAnalyzerVendor* vendor, basic_sv_wrapper<char> name, basic_sv_wrapper<char> valueText,
                    EAnalyzerToUse unit);
bool DoGetScriptVar(IAnalyzerVendor* vendor, basic_sv_wrapper<char> name, CSafeString& valueText,
                    EAnalyzerToUse unit);
