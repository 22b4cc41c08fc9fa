#include "tracelink/remote/IAnalyzer.h"

#include "tracelink/protocol/ProtocolVocabulary.h"
#include "tracelink/protocol/ResultConversions.h"

using namespace tracelink;

void IAnalyzer::StartRecording(sv recordingOptions) { method(kStartRecording).text(recordingOptions).send(); }

void IAnalyzer::StopRecording(int abortUpload) { method(kStopRecording).i4(abortUpload).send(); }

void IAnalyzer::SetInformationString(sv text, int value)
{
    method(kSetInformationString).asks().text(text).i4(value).send();
}

std::uint64_t IAnalyzer::OpenFile(sv path) { return ResultToUInt64(method(kOpenFile).asks().text(path).send().result()); }

std::uint64_t IAnalyzer::GetRecordingOptions() { return ResultToUInt64(method(kGetRecordingOptions).asks().send().result()); }

std::uint32_t IAnalyzer::GetVersion(std::uint8_t kind)
{
    return static_cast<std::uint32_t>(ResultToULong(method(kGetVersion).asks().vtInt(kind).send().result()));
}
