#pragma once
// The command-line manager, and what must happen on every way out of the
// program once it exists: the terminal's cursor, attributes and scrolling
// region put back, and the application state torn down with abort paused.
#include "conformkit/startup/CommandLine.h"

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
