#pragma once
// Print-only diagnostic lines and log entries of the test services.
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"

namespace hostprobe {

template <typename... Args>
void Print(int level, const char* format, const Args&... args)
{
    CAppState::Log()->PrintOnly(level, format, args...);
}

template <typename... Args>
void PrintLn(int level, const char* format, const Args&... args)
{
    CAppState::Log()->PrintLnOnly(level, format, args...);
}

template <typename... Args>
void LogEntry(TEST_STATUS status, const char* format, const Args&... args)
{
    CAppState::Log()->Write(status, format, args...);
}

} // namespace hostprobe
