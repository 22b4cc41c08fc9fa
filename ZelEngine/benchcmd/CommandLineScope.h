#pragma once
// The command-line manager, and what must happen on every way out of the
// program once it exists: the terminal's cursor, attributes and scrolling
// region put back, and the application state torn down with abort paused.
#include "conformkit/startup/CommandLine.h"
#include "groundwork/SignalExit.h"

// Whether standard output is a terminal: only then does the program write the terminal's
// control sequences and its size.
bool OutputIsTerminal();

// The signal thread, until main returns: SIGINT, SIGTERM and SIGHUP end the program at once,
// after the terminal's exit sequences (on a terminal) and the removal of the run's temporary
// folder and lock file. First thing in main, before any signal's meaning changes.
[[nodiscard]] signal_exit::SignalThread EndOnSignals();

class CommandLineScope
{
public:
    CommandLineScope() = default;
    ~CommandLineScope();
    CommandLineScope(const CommandLineScope&) = delete;
    CommandLineScope& operator=(const CommandLineScope&) = delete;

    CCommandLineMgr& Manager() { return m_Manager; }

private:
    CCommandLineMgr m_Manager;
};
