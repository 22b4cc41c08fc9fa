#pragma once
// Log lines of the console prompts. They go to the application's logger when
// there is one; the answer checks also run without it (as in their tests).
#include "conformkit/state/AppState.h"
#include "conformkit/log/Logger.h"

namespace command_line_ui {

// A note about the operator's answer: information at level Verbose.
template <typename... Args>
void LogAnswerNote(const ZelLogger::sv& format, const Args&... args)
{
    if (CAppState::AppStateSet())
        CAppState::Log()->Write(TEST_STATUS_PASS, Verbose, format, args...);
}

} // namespace command_line_ui
