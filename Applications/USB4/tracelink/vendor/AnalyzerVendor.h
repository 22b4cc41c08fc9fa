#pragma once
// What the facade asks of an analyzer maker's software; the remote LeCroy analyzer is the one
// implementation. Every failure is a ZelException (abort status) unless a unit is out of range.
#include <cstdint>

#include "groundwork/SafeString.h"
#include "tracelink/common/AnalyzerTypes.h"

class IAnalyzerVendor
{
public:
    virtual ~IAnalyzerVendor() = default;

    // Files on the analyzer computer.
    virtual void modifyFile(const CSafeString& path, std::uint64_t offset, const CSafeString& text) = 0;
    // Returns when the file opens and closes; throws otherwise.
    virtual void exists(const CSafeString& path) = 0;
    virtual CSafeString readFile(const CSafeString& path) = 0;

    virtual void startRecording(EAnalyzerToUse unit) = 0;
    virtual void stopRecording(bool abortUpload, EAnalyzerToUse unit) = 0;
    virtual void stopRecordingAndWaitForTrace(CSafeString traceName, CSafeString complianceVersion,
                                              EAnalyzerToUse unit) = 0;
    virtual void ExportUSB4TunneledTrafficToTrace(EUSB4AnalyzerTunneledProtocol protocol, EAnalyzerToUse unit) = 0;
    virtual void setUsbRawGeneration(CSafeString recordingOptions, bool enable, EAnalyzerToUse unit) = 0;
    virtual void setCATCSync(CSafeString recordingOptions, bool sync, EAnalyzerToUse unit) = 0;
    virtual void usbUnplugPlug(EAnalyzerToUse unit) = 0;
    virtual std::int64_t getPacketsCount(EAnalyzerToUse unit) = 0;
    virtual std::uint16_t getVersion(ANALYZER_VERSION kind, EAnalyzerToUse unit) = 0;
    virtual int getAnalyzerSpeed(EAnalyzerToUse unit) = 0;
    virtual bool getAnalyzerAsymmetricSupport(EAnalyzerToUse unit) = 0;
    virtual std::uint16_t getRequiredVersion(ANALYZER_VERSION kind) = 0;
    virtual void enableExerciser(bool enable, EAnalyzerToUse unit) = 0;
    virtual void applyRecordingOptions(CSafeString recordingOptions, EAnalyzerToUse unit) = 0;
    virtual void setUserRecordingConfiguration(CSafeString recordingOptions, EAnalyzerToUse unit) = 0;
    virtual bool initUSBvsengine(CSafeString script, EAnalyzerToUse unit) = 0;
    virtual void releaseUSBvsengine(EAnalyzerToUse unit) = 0;
    virtual int runVSScript(EAnalyzerToUse unit) = 0;
    virtual void setScriptVar(CSafeString name, const CSafeString& value, EAnalyzerToUse unit) = 0;
    virtual void getScriptVar(CSafeString name, CSafeString& value, EAnalyzerToUse unit) = 0;
    virtual void startGeneration(CSafeString generationFile, EAnalyzerToUse unit) = 0;
    virtual void stopGeneration(EAnalyzerToUse unit) = 0;
    virtual void resumeGeneration(EAnalyzerToUse unit) = 0;
    virtual void waitForGenerationIdle(std::int64_t waitMs, int* timeUsedMs, int* done, EAnalyzerToUse unit) = 0;
    virtual void waitForGenerationPauseTag(std::int64_t waitMs, int& spentMs, int& tag, int& done,
                                           EAnalyzerToUse unit) = 0;
    virtual bool isRestartRequired(AnalyzerResetQuery query, EAnalyzerToUse unit) = 0;
    virtual void restartAnalyzer(AnalyzerReset mode, EAnalyzerToUse unit) = 0;
    virtual bool foundSecondaryAnalyzer() = 0;
};
