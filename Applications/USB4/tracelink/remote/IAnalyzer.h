#pragma once

#include <cstdint>

#include "tracelink/remote/RemoteProxy.h"

// The analyzer object that CApiInterface::CreateInstance makes; the unit levels derive from it.
class IAnalyzer : public CRemoteObject
{
public:
    using sv = RemoteCall::sv;
    using CRemoteObject::CRemoteObject;

    void StartRecording(sv recordingOptions);
    void StopRecording(int abortUpload);
    // The text is an access key: the logged request masks it.
    void SetInformationString(sv text, int value);
    // The id of the trace object opened from the file.
    std::uint64_t OpenFile(sv path);
    // The id of a recording-options object.
    std::uint64_t GetRecordingOptions();
    // The version number's low 32 bits.
    std::uint32_t GetVersion(std::uint8_t kind);
};
