#pragma once

#include <termios.h>

namespace termassist::test {

// A real pseudo-terminal pair of a given size; the status area writes to its
// terminal side.
class PseudoTerminal
{
public:
    PseudoTerminal(int columns, int rows);
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    int TerminalFd() const { return m_Terminal; }
    void Resize(int columns, int rows);
    tcflag_t OutputFlags() const;
    void SetOutputFlags(tcflag_t flags);

private:
    int m_Controller = -1;
    int m_Terminal = -1;
};

} // namespace termassist::test
