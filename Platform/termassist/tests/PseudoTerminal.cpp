/*
 * Opens a pseudo-terminal pair and lets a test change its size through the controller side and its
 * output flags through the terminal side. Both belong to the terminal itself, so code holding only
 * the terminal descriptor sees the changes. Failed calls throw, except for the closes in the
 * destructor.
 */
#include "PseudoTerminal.h"

#include <pty.h>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace termassist::test {

namespace {

winsize SizeOf(int columns, int rows)
{
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    return size;
}

termios AttributesOf(int fd)
{
    termios attributes{};
    if (tcgetattr(fd, &attributes) != 0) {
        throw std::runtime_error("tcgetattr failed on the pseudo-terminal");
    }
    return attributes;
}

} // namespace

PseudoTerminal::PseudoTerminal(int columns, int rows)
{
    winsize size = SizeOf(columns, rows);
    // The size is handed to openpty, so the terminal never exists with another one.
    if (openpty(&m_Controller, &m_Terminal, nullptr, nullptr, &size) != 0) {
        throw std::runtime_error("openpty failed");
    }
}

PseudoTerminal::~PseudoTerminal()
{
    close(m_Terminal);
    close(m_Controller);
}

void PseudoTerminal::Resize(int columns, int rows)
{
    const winsize size = SizeOf(columns, rows);
    if (ioctl(m_Controller, TIOCSWINSZ, &size) != 0) {
        throw std::runtime_error("TIOCSWINSZ failed on the pseudo-terminal");
    }
}

tcflag_t PseudoTerminal::OutputFlags() const
{
    return AttributesOf(m_Terminal).c_oflag;
}

void PseudoTerminal::SetOutputFlags(tcflag_t flags)
{
    // The current attributes are read first so that only the output flags change and the other
    // modes stay.
    termios attributes = AttributesOf(m_Terminal);
    attributes.c_oflag = flags;
    if (tcsetattr(m_Terminal, TCSANOW, &attributes) != 0) {
        throw std::runtime_error("tcsetattr failed on the pseudo-terminal");
    }
}

} // namespace termassist::test
