#pragma once
// A recording-options object and its second level.
#include <cstdint>

#include "tracelink/remote/RemoteProxy.h"

class IUsbRecOptions : public CRemoteObject
{
public:
    using sv = RemoteCall::sv;
    using CRemoteObject::CRemoteObject;

    void Load(sv file);
    void Save(sv file);
};

class IUsbRecOptions2 : public IUsbRecOptions
{
public:
    using IUsbRecOptions::IUsbRecOptions;
    std::int64_t ChangeUsbRecordingOptionSetting(int option, int value);
};
