#pragma once
// The LeCroy analyzer software on the analyzer computer, driven through its remote automation
// server: one connection, a proxy per remote object, up to two bound analyzer units.
#include <array>
#include <cstdint>
#include <memory>

#include "conformkit/net/Socket.h"
#include "groundwork/SafeString.h"
#include "tracelink/vendor/AnalyzerVendor.h"

class CAnalyzerSocket;
class CApiInterface;
class IUsbAnalyzer22;
class IUsbRecOptions2;
class IUsbTrace12;
class IVScriptEngine;

class RemoteLecroyAnalyzer : public IAnalyzerVendor
{
public:
    // Connects, binds the units and waits for them as the settings say; the socket's budget
    // comes from the settings.
    RemoteLecroyAnalyzer();
    // The same with the socket's budget given.
    explicit RemoteLecroyAnalyzer(const CSocketBudget& budget);
    // Waits for decoding, releases the traces and the remote instance; lets nothing out.
    ~RemoteLecroyAnalyzer() override;
    RemoteLecroyAnalyzer(const RemoteLecroyAnalyzer&) = delete;
    RemoteLecroyAnalyzer& operator=(const RemoteLecroyAnalyzer&) = delete;

    void modifyFile(const CSafeString& path, std::uint64_t offset, const CSafeString& text) override;
    void exists(const CSafeString& path) override;
    CSafeString readFile(const CSafeString& path) override;
    void startRecording(EAnalyzerToUse unit) override;
    void stopRecording(bool abortUpload, EAnalyzerToUse unit) override;
    void stopRecordingAndWaitForTrace(CSafeString traceName, CSafeString complianceVersion,
                                      EAnalyzerToUse unit) override;
    void ExportUSB4TunneledTrafficToTrace(EUSB4AnalyzerTunneledProtocol protocol, EAnalyzerToUse unit) override;
    void setUsbRawGeneration(CSafeString recordingOptions, bool enable, EAnalyzerToUse unit) override;
    void setCATCSync(CSafeString recordingOptions, bool sync, EAnalyzerToUse unit) override;
    void usbUnplugPlug(EAnalyzerToUse unit) override;
    std::int64_t getPacketsCount(EAnalyzerToUse unit) override;
    std::uint16_t getVersion(ANALYZER_VERSION kind, EAnalyzerToUse unit) override;
    int getAnalyzerSpeed(EAnalyzerToUse unit) override;
    bool getAnalyzerAsymmetricSupport(EAnalyzerToUse unit) override;
    std::uint16_t getRequiredVersion(ANALYZER_VERSION kind) override;
    void enableExerciser(bool enable, EAnalyzerToUse unit) override;
    void applyRecordingOptions(CSafeString recordingOptions, EAnalyzerToUse unit) override;
    void setUserRecordingConfiguration(CSafeString recordingOptions, EAnalyzerToUse unit) override;
    bool initUSBvsengine(CSafeString script, EAnalyzerToUse unit) override;
    void releaseUSBvsengine(EAnalyzerToUse unit) override;
    int runVSScript(EAnalyzerToUse unit) override;
    void setScriptVar(CSafeString name, const CSafeString& value, EAnalyzerToUse unit) override;
    void getScriptVar(CSafeString name, CSafeString& value, EAnalyzerToUse unit) override;
    void startGeneration(CSafeString generationFile, EAnalyzerToUse unit) override;
    void stopGeneration(EAnalyzerToUse unit) override;
    void resumeGeneration(EAnalyzerToUse unit) override;
    void waitForGenerationIdle(std::int64_t waitMs, int* timeUsedMs, int* done, EAnalyzerToUse unit) override;
    void waitForGenerationPauseTag(std::int64_t waitMs, int& spentMs, int& tag, int& done,
                                   EAnalyzerToUse unit) override;
    bool isRestartRequired(AnalyzerResetQuery query, EAnalyzerToUse unit) override;
    void restartAnalyzer(AnalyzerReset mode, EAnalyzerToUse unit) override;
    bool foundSecondaryAnalyzer() override;

    // Each throws the unit's "not initialized" text when the object is missing.
    virtual void verifyAnalyzerInitialized(EAnalyzerToUse unit);
    virtual void verifyTraceInitialized(EAnalyzerToUse unit);
    virtual void verifyVSEInitialized(EAnalyzerToUse unit);
    virtual void verifyRecordingOptionsInitialized(EAnalyzerToUse unit);

    void getAnalyzerSettings();
    // Whether the unit's current trace is decoded within budgetMs, asking every periodMs.
    // Never throws for a failure of the software or the connection.
    bool didLevelDecodeFinish(EAnalyzerToUse unit, std::uint32_t budgetMs, std::uint32_t periodMs);

private:
    template <typename Proxy>
    using PerUnit = std::array<std::unique_ptr<Proxy>, 2>;

    IUsbAnalyzer22& analyzer(EAnalyzerToUse unit);
    IUsbTrace12& trace(EAnalyzerToUse unit);
    IVScriptEngine& scriptEngine(EAnalyzerToUse unit);
    // The recording-options file rewritten with one option changed.
    void rewriteRecordingOptions(const CSafeString& file, int option, int value, EAnalyzerToUse unit);
    // "<folder of the suite run's traces>".
    static CSafeString traceFolder();
    void bindUnit(EAnalyzerToUse unit, std::uint16_t serial);
    void destroyQuietly() noexcept;

    bool m_usbRawGeneration = false;
    std::int32_t m_analyzerDelay = 5000;
    std::shared_ptr<CAnalyzerSocket> m_socket;
    std::unique_ptr<CApiInterface> m_apiInterface;
    PerUnit<IUsbAnalyzer22> m_analyzers;
    PerUnit<IUsbTrace12> m_traces;
    PerUnit<IVScriptEngine> m_scriptEngines;
    PerUnit<IUsbRecOptions2> m_recordingOptions;
};
