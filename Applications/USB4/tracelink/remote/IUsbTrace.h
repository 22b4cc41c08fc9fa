#pragma once
// A trace object and its interface levels; one object of the highest level stands for each
// remote trace.
#include <cstdint>

#include "tracelink/remote/RemoteProxy.h"

class IUsbTrace : public CRemoteObject
{
public:
    using sv = RemoteCall::sv;
    using CRemoteObject::CRemoteObject;

    void AddComplianceVersion(sv version);
    // Empty when the answer carries no readable result.
    CSafeString GetName();
    // The id of a script engine loaded with the script.
    std::uint64_t GetVScriptEngine(sv script);
    std::int64_t GetPacketsCount();
};

class IUsbTrace2 : public IUsbTrace
{
public:
    using IUsbTrace::IUsbTrace;
    void SaveAs(sv path);
};

class IUsbTrace6 : public IUsbTrace2
{
public:
    using IUsbTrace2::IUsbTrace2;
    // Not zero once decoding has finished.
    std::int64_t IsLevelDecodeFinished(std::int64_t level);
};

class IUsbTrace12 : public IUsbTrace6
{
public:
    using IUsbTrace6::IUsbTrace6;
    void ExportUSB4TunneledProtocolTraffic(sv path, std::uint8_t protocol);
};
