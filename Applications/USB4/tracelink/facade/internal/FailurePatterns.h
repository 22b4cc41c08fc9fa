#pragma once
// The three ways the facade meets a ZelException of the vendor; anything else passes through.
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

namespace facade {

inline void LogFailed(const char* name, const std::exception& error)
{
    CAppState::Log()->Abort("%s failed: %s", name, error.what());
}

// Logs "<name> failed: <text>" and returns fallback.
template <typename Result, typename Call>
Result AbortOr(const char* name, Result fallback, Call call)
{
    try {
        return call();
    } catch (const ZelException& error) {
        LogFailed(name, error);
        return fallback;
    }
}

// Runs a call that returns nothing: true, or false after the message.
template <typename Call>
bool AbortFalse(const char* name, Call call)
{
    return AbortOr(name, false, [&] {
        call();
        return true;
    });
}

// Logs the message and throws the same text and status again, as the base class.
template <typename Call>
auto AbortRethrow(const char* name, Call call) -> decltype(call())
{
    try {
        return call();
    } catch (const ZelException& error) {
        LogFailed(name, error);
        throw ZelException(error.what(), error.Status());
    }
}

// Logs nothing; throws "<name> failed: <text>".
template <typename Call>
auto NewException(const char* name, Call call) -> decltype(call())
{
    try {
        return call();
    } catch (const ZelException& error) {
        DoThrow<ZelRunTimeException>("%s failed: %s", name, error.what());
    }
}

} // namespace facade
