#pragma once
// The command-line manager, and what must happen on every way out of the
// program once it exists: the terminal's cursor, attributes and scrolling
// region put back, and the application state torn down with abort paused.
#include "conformkit/startup/CommandLine.h"

// Whether standard output is a terminal: only then does the program write the terminal's
// control sequences and its size.
bool OutputIsTerminal();

// What an end at once writes before the program ends: the terminal's exit sequences (on a
// terminal), where the terminal takes them without waiting. Decides whether the output is a
// terminal when first called.
void PutTheTerminalBackAtOnce();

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
