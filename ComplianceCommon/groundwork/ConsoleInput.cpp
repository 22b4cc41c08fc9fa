#include "groundwork/ConsoleInput.h"

#include "groundwork/TerminalJob.h"

#include <cstdio>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Switches descriptor 0 to unbuffered, silent input; found holds the attributes to restore.
// False when standard input is not a terminal: there are none to switch.
bool EnterRawInput(termios& found)
{
    if (tcgetattr(STDIN_FILENO, &found) != 0)
        return false;
    termios raw = found;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    return true;
}

void RestoreInput(bool terminal, const termios& found)
{
    if (terminal)
        tcsetattr(STDIN_FILENO, TCSANOW, &found);
}

int WaitingBytes()
{
    int waiting = 0;
    if (ioctl(STDIN_FILENO, FIONREAD, &waiting) != 0)
        waiting = 0;
    return waiting;
}

// One byte; EOF when none could be read (a job sent to the background while it waited is refused
// the read, and may read again once it is back).
int ReadByte()
{
    const int byte = getc(stdin);
    if (byte == EOF && ferror(stdin) != 0)
        clearerr(stdin);
    return byte;
}

} // namespace

int oss_getch()
{
    const terminal_job::NoStops noStops;
    if (!terminal_job::MayUse(STDIN_FILENO))
        return EOF;
    termios found{};
    const bool terminal = EnterRawInput(found);
    const int byte = ReadByte();
    RestoreInput(terminal, found);
    return byte;
}

std::optional<int> oss_query_getch()
{
    const terminal_job::NoStops noStops;
    if (!terminal_job::MayUse(STDIN_FILENO))
        return std::nullopt;
    termios found{};
    const bool terminal = EnterRawInput(found);
    std::optional<int> key;
    if (WaitingBytes() > 0) {
        if (const int byte = ReadByte(); byte != EOF)
            key = byte;
    }
    RestoreInput(terminal, found);
    return key;
}

bool oss_key_may_be_waiting()
{
    // Only terminals, pipes, sockets and files answer the count; a terminal's count leaves out
    // the keys of a line not yet ended.
    int waiting = 0;
    if (ioctl(STDIN_FILENO, FIONREAD, &waiting) != 0)
        return false;
    if (isatty(STDIN_FILENO) == 0)
        return waiting > 0;
    return terminal_job::MayUse(STDIN_FILENO);
}

std::uint32_t oss_get_current_code_page()
{
    return 0;
}

void oss_set_current_code_page(unsigned int)
{
}

std::uint32_t oss_utf8_code_page_number()
{
    return 0;
}
