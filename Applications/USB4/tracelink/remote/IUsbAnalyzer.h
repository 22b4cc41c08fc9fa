#pragma once
// The analyzer unit object and its interface levels; the remote analyzer holds one object of
// the highest level per unit.
#include <cstdint>

#include "tracelink/remote/IAnalyzer.h"

class IUsbAnalyzer : public IAnalyzer
{
public:
    using IAnalyzer::IAnalyzer;
    void UsbUnplugPlug();
    // The id of the trace the stopped recording produced.
    std::uint64_t StopRecordingAndWaitForTrace();
};

class IUsbAnalyzer5 : public IUsbAnalyzer
{
public:
    using IUsbAnalyzer::IUsbAnalyzer;
    void BindUnit(std::uint16_t unit);
};

class IUsbAnalyzer8 : public IUsbAnalyzer5
{
public:
    using IUsbAnalyzer5::IUsbAnalyzer5;
    // The model code; its low byte names the model.
    std::int64_t GetHardwareInfo();
};

class IUsbAnalyzer9 : public IUsbAnalyzer8
{
public:
    using IUsbAnalyzer8::IUsbAnalyzer8;
    void ApplyRecordingOptions(sv file);
};

// Exerciser traffic generation. The waits are the analyzer software's: one request each,
// answered with the time used and whether the program is done.
class IUsbAnalyzer16 : public IUsbAnalyzer9
{
public:
    using IUsbAnalyzer9::IUsbAnalyzer9;
    void StartUSB4Generation(sv file);
    void StopUSB4Generation();
    void ResumeUSB4Generation();
    void WaitForUSB4GenerationIdle(int waitTime, int* msTimeUsed, int* isDone);
    void WaitForUSB4GenerationPauseTag(int waitTime, int& spentTime, int& tag, int& isDone);
};

class IUsbAnalyzer17 : public IUsbAnalyzer16
{
public:
    using IUsbAnalyzer16::IUsbAnalyzer16;
    // Serial numbers of the units on the analyzer computer.
    CSafeString GetConnectedAnalyzersSN();
};

class IUsbAnalyzer18 : public IUsbAnalyzer17
{
public:
    using IUsbAnalyzer17::IUsbAnalyzer17;
    void RestartAnalyzer(int mode);
    bool IsRestartRequired(int mode);
};

// Files on the analyzer computer; the software owns handles and positions.
class IUsbAnalyzer21 : public IUsbAnalyzer18
{
public:
    using IUsbAnalyzer18::IUsbAnalyzer18;
    std::uint64_t OpenUserFile(sv name, int mode);
    void CloseUserFile(std::uint64_t handle);
    // Appends what was read to data.
    void ReadUserFile(std::uint64_t handle, std::uint64_t count, CSafeString& data);
    void WriteUserFile(std::uint64_t handle, sv data);
    void SeekUserFile(std::uint64_t handle, std::int64_t offset);
    std::uint64_t GetUserFileSize(std::uint64_t handle);
};

class IUsbAnalyzer22 : public IUsbAnalyzer21
{
public:
    using IUsbAnalyzer21::IUsbAnalyzer21;
    // True only for the result text "1".
    bool CreateUserFolder(sv path);
};
