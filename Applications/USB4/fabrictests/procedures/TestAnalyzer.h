#pragma once
// The per-test wrapper of the protocol analyzers: initialisation by the test's
// analyzer usage, recording options with the wait for the link to come back,
// recording on the primary or secondary analyzer, saving the trace, analyzer
// properties and release; verification scripts with their variables and the
// turning of a failed script into a requirement failure; exerciser programs.
// Every operation takes the unit it addresses (0 primary, 1 secondary) and
// does nothing, or reports that, when that unit is not connected.
#include "fabrictests/core/VSEResultMap.h"
#include "fabrictests/procedures/AnalyzerWords.h"
#include "fabrictests/setup/SetupAdapter.h"
#include "fabrictests/setup/SetupTypes.h"
#include "fabricsvc/requirements/USB4Requirements.h"
#include "groundwork/SafeString.h"
#include "groundwork/SvWrapper.h"
#include "tracelink/manager/AnalyzersManager.h"

#include <cstdint>
#include <functional>
#include <vector>

class FieldValue;
class VSEParamClass;

// 0: a failed initialisation is reported; any other value: it is silent.
enum RequireAnalyzer : std::uint32_t
{
    REPORT_ANALYZER_FAILURE = 0,
    SILENT_ANALYZER_FAILURE = 1,
};

// The scripts' "testDirection": 3 for device and hub UFP set-ups, 2 otherwise.
enum ETestDirection : std::uint32_t
{
    TEST_DIRECTION_DFP = 2,
    TEST_DIRECTION_UFP = 3,
};

class TestAnalyzer
{
public:
    using sv = sv_wrapper;

    // Everything zero: nothing initialised, connected or recording.
    explicit TestAnalyzer(ANALYZER_TYPE type);
    // Deletes the facade the manager owns; the remote client stays until releaseAnalyzer.
    ~TestAnalyzer();
    TestAnalyzer(const TestAnalyzer&) = delete;
    TestAnalyzer& operator=(const TestAnalyzer&) = delete;

    // Whether the analyzers the usage needs are connected; false at once for usage 3.
    bool initializeAnalyzer(AnalyzerUsageType usage, RequireAnalyzer require);
    // 0 when it cannot be read.
    std::uint16_t getVersion(ANALYZER_VERSION kind, EAnalyzerToUse use);
    // The highest speed the analyzer records; 255 (Max Gen) when it cannot tell.
    SetupAdapter::TargetLinkSpeed getAnalyzerSpeed(EAnalyzerToUse use);
    bool getAnalyzerAsymmetricSupport(EAnalyzerToUse use);
    // Applies the options and waits the CL0 transition time in 500 ms rounds,
    // calling callback (may be empty) in each.
    bool applyRecordingOptions(sv path, std::function<void()> callback, EAnalyzerToUse use);
    // Applies the options when they differ from the last ones, then records.
    bool startAnalyzer(sv path, std::function<void()> callback, EAnalyzerToUse use);
    // Records with the options applied before.
    bool startAnalyzer(EAnalyzerToUse use);
    void stopAnalyzer(EAnalyzerToUse use);
    // Stops recording and saves the trace under the name; quiet logs no failure.
    bool stopAnalyzerAndInitTrace(sv traceName, bool quiet, EAnalyzerToUse use);
    // 0 when not available.
    std::int32_t getPacketsCount(EAnalyzerToUse use);
    void ExportUSB4TunneledTraffic(EUSB4AnalyzerTunneledProtocol protocol);
    void setUserRecordingConfiguration(sv path, EAnalyzerToUse use);
    void setUsbRawGeneration(sv name, bool on, EAnalyzerToUse use);
    void releaseAnalyzer();

    bool initScriptEngine(sv scriptPath, EAnalyzerToUse use);
    void releaseScriptEngine(EAnalyzerToUse use);
    bool setScriptVar(sv name, int value, EAnalyzerToUse use) const;
    bool setScriptVar(sv name, bool value, EAnalyzerToUse use) const;
    bool setScriptVar(sv name, ETestDirection value, EAnalyzerToUse use) const;
    bool setScriptVariable(sv name, int value, EAnalyzerToUse use) const;
    // False when the variable cannot be read or is no decimal integer.
    bool getScriptVar(sv name, int& value, EAnalyzerToUse use) const;
    bool getScriptVariable(sv name, int& value, EAnalyzerToUse use) const;
    // Empty when it cannot be read.
    CSafeString getScriptVar(sv name, EAnalyzerToUse use) const;
    void getScriptVariableString(sv name, CSafeString& text, EAnalyzerToUse use) const;
    // Append the numbers of the variable's text.
    void getScriptArray(sv name, std::vector<int>& values, EAnalyzerToUse use) const;
    void getTimestampArray(sv name, std::vector<unsigned long>& values, EAnalyzerToUse use) const;
    // The loaded script on the trace; true when it passed.
    bool runScript(EAnalyzerToUse use);
    // Loads the script from the analyzer folder, sets the test direction and
    // the parameters, runs it and logs a failure.
    bool runScriptForTest(SETUP_TYPE type, sv scriptName, VSEParamClass* params, EAnalyzerToUse use);
    void LogResultMessage(EAnalyzerToUse use, sv message);
    // Throws std::out_of_range for a text that is not in the map.
    EUSB4_Assertions convertVSEMessageToAssertion(sv resultText) const;
    // Saves the trace and runs the protocol background check on it.
    bool stopAnalyzerAndRunBackgroundCheck(SETUP_TYPE type, sv traceName, bool fewPacketsFail, EAnalyzerToUse use);
    void decodeProtocolTraffic(SETUP_TYPE type, bool fewPacketsFail, EAnalyzerToUse use);

    bool startExerciser(sv path, EAnalyzerToUse use);
    // True when the program finished (also when there is nothing to wait for).
    bool waitForExerciserIdle(unsigned int timeLimitMs, EAnalyzerToUse use);
    bool startExerciserAndWait(sv path, unsigned int timeLimitMs, EAnalyzerToUse use);
    void stopExerciser(EAnalyzerToUse use);
    void resumeExerciser(EAnalyzerToUse use);
    void waitForExerciserPauseTag(int tag, int& spentMs, int& tagReached, int& done, EAnalyzerToUse use);
    void usbUnplugPlug(EAnalyzerToUse use);
    // Through the primary analyzer; false when it is not connected.
    bool modifyFile(const CSafeString& path, FieldValue& field);

    // Result name of a verification script to requirement (refers to VerificationResultMap()).
    static const VSEResultMap& VSEResultMessageToAssertion;

    AnalyzersManager m_analyzersManager;
    ANALYZER_TYPE m_analyzerType;
    bool m_primaryRecording;
    bool m_secondaryRecording;
    bool m_exerciserRunning;
    bool m_scriptEngineLoaded;
    // The options applied last (path on the analyzer computer).
    CSafeString m_recordingOptionsPath;
    bool m_recordingOptionsApplied;
    // While on, every analyzer operation is skipped; off after construction and
    // nothing turns it on yet.
    bool m_notUsingAnalyzer;

private:
    // The unit is addressable and the manager says it is connected.
    bool connected(EAnalyzerToUse use) const;
    // Throws "Error accessing analyzer" without an initialised manager.
    Analyzer& facade() const;
    void startRecording(EAnalyzerToUse use);
    bool& recordingFlag(EAnalyzerToUse use);

    // The usage the manager was initialised for (the CATC synchronisation follows it).
    AnalyzerUsageType m_managerUsage;
};
