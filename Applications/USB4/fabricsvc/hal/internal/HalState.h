#pragma once
// The process-wide logic manager behind the HAL functions, and the
// call-and-report pattern they share.

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/hal/HALLogicManager.h"
#include "groundwork/DoThrow.h"

#include <concepts>
#include <exception>

namespace hal {

// Null while no HAL is initialised.
HALLogicManager*& ManagerPointer();
// The manager; a clear failure when HALInit has not made one.
HALLogicManager& Manager();
// The control port with its rings.
USB4ControlPortAccess& Port();

// Runs the call; a std::exception is logged as an error and replaced by the
// function's own text. A thrown status and the user abort pass unchanged.
template <typename Call>
auto Reported(char const* failureText, Call&& call) -> decltype(call())
{
    try {
        return call();
    } catch (std::exception const& failure) {
        CAppState::Log()->Error("%s", failure.what());
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "%s", failureText);
    }
}

// The same with a failure text made only when the call fails (the text is a callable).
template <typename Text, typename Call>
    requires std::invocable<Text&>
auto Reported(Text&& failureText, Call&& call) -> decltype(call())
{
    try {
        return call();
    } catch (std::exception const& failure) {
        CAppState::Log()->Error("%s", failure.what());
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "%s", failureText());
    }
}

// Trace lines are formatted only when Verbose lines are kept.
template <typename... Args>
void Trace(char const* format, Args const&... args)
{
    if (CAppState::IsLogVerbosityLevel(Verbose))
        CAppState::Log()->Write(TEST_STATUS_PASS, Verbose, format, args...);
}

} // namespace hal
