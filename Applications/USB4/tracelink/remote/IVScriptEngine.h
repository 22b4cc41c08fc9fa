#pragma once
// A verification script engine, loaded with one script on one trace.
#include "tracelink/remote/RemoteProxy.h"

class IVScriptEngine : public CRemoteObject
{
public:
    using sv = RemoteCall::sv;
    using CRemoteObject::CRemoteObject;

    // The outcome of the run; not zero is a pass.
    int RunVScript();
    void Stop();
    CSafeString GetScriptVar(sv name);
    // The value goes out under "VT_I4" as the caller's text, unchanged.
    void SetScriptVar(sv name, sv value);
};
