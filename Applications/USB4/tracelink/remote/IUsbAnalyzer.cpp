#include "tracelink/remote/IUsbAnalyzer.h"

#include <string>

#include "tracelink/protocol/ProtocolVocabulary.h"
#include "tracelink/protocol/ResultConversions.h"

using namespace tracelink;

void IUsbAnalyzer::UsbUnplugPlug() { method(kUsbUnplugPlug).send(); }

std::uint64_t IUsbAnalyzer::StopRecordingAndWaitForTrace()
{
    return ResultToUInt64(method(kStopRecordingAndWaitForTrace).asks().send().result());
}

void IUsbAnalyzer5::BindUnit(std::uint16_t unit) { method(kBindUnit).i2(unit).send(); }

std::int64_t IUsbAnalyzer8::GetHardwareInfo() { return ResultToInt64(method(kGetHardwareInfo).asks().send().result()); }

void IUsbAnalyzer9::ApplyRecordingOptions(sv file) { method(kApplyRecordingOptions).text(file).send(); }

void IUsbAnalyzer16::StartUSB4Generation(sv file) { method(kStartUSB4Generation).text(file).send(); }

void IUsbAnalyzer16::StopUSB4Generation() { method(kStopUSB4Generation).send(); }

void IUsbAnalyzer16::ResumeUSB4Generation() { method(kResumeUSB4Generation).send(); }

void IUsbAnalyzer16::WaitForUSB4GenerationIdle(int waitTime, int* msTimeUsed, int* isDone)
{
    auto call = method(kWaitForUSB4GenerationIdle);
    call.i4(waitTime).variant(std::to_string(*msTimeUsed)).variant(std::to_string(*isDone)).send();
    // Every text is read before any is converted, so a missing one still logs.
    const CSafeString used = call.parameter(1);
    const CSafeString done = call.parameter(2);
    *msTimeUsed = ResultToInt(used);
    *isDone = ResultToInt(done);
}

void IUsbAnalyzer16::WaitForUSB4GenerationPauseTag(int waitTime, int& spentTime, int& tag, int& isDone)
{
    auto call = method(kWaitForUSB4GenerationPauseTag);
    call.i4(waitTime).variant(std::to_string(spentTime)).variant(std::to_string(tag)).variant(std::to_string(isDone));
    call.send();
    const CSafeString spent = call.parameter(1);
    const CSafeString reached = call.parameter(2);
    const CSafeString done = call.parameter(3);
    spentTime = ResultToInt(spent);
    tag = ResultToInt(reached);
    isDone = ResultToInt(done);
}

CSafeString IUsbAnalyzer17::GetConnectedAnalyzersSN() { return method(kGetConnectedAnalyzersSN).asks().send().result(); }

void IUsbAnalyzer18::RestartAnalyzer(int mode) { method(kRestartAnalyzer).i4(mode).send(); }

bool IUsbAnalyzer18::IsRestartRequired(int mode)
{
    auto call = method(kIsRestartRequired);
    call.i4(mode).variant("").send();
    return ResultToUInt64(call.parameter(1)) != 0;
}

std::uint64_t IUsbAnalyzer21::OpenUserFile(sv name, int mode)
{
    return ResultToUInt64(method(kOpenUserFile).asks().text(name).i4(mode).send().result());
}

void IUsbAnalyzer21::CloseUserFile(std::uint64_t handle) { method(kCloseUserFile).i8(handle).send(); }

void IUsbAnalyzer21::ReadUserFile(std::uint64_t handle, std::uint64_t count, CSafeString& data)
{
    auto call = method(kReadUserFile);
    call.i8(handle).i8(count).variant(data).send();
    call.parameter(2, data);
}

void IUsbAnalyzer21::WriteUserFile(std::uint64_t handle, sv data) { method(kWriteUserFile).i8(handle).text(data).send(); }

void IUsbAnalyzer21::SeekUserFile(std::uint64_t handle, std::int64_t offset)
{
    method(kSeekUserFile).i8(handle).i8(offset).send();
}

std::uint64_t IUsbAnalyzer21::GetUserFileSize(std::uint64_t handle)
{
    return ResultToUInt64(method(kGetUserFileSize).asks().i8(handle).send().result());
}

bool IUsbAnalyzer22::CreateUserFolder(sv path)
{
    return method(kCreateUserFolder).asks().text(path).send().result() == CSafeString("1");
}
