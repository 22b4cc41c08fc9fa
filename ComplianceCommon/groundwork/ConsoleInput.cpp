#include "groundwork/ConsoleInput.h"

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

} // namespace

int oss_getch()
{
    termios found{};
    const bool terminal = EnterRawInput(found);
    const int byte = getc(stdin);
    RestoreInput(terminal, found);
    return byte;
}

std::optional<int> oss_query_getch()
{
    termios found{};
    const bool terminal = EnterRawInput(found);
    std::optional<int> key;
    if (WaitingBytes() > 0)
        key = getc(stdin);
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
    return waiting > 0 || isatty(STDIN_FILENO) != 0;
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
