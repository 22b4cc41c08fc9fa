#include "groundwork/ConsoleInput.h"

#include <cstdio>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Switches descriptor 0 to unbuffered, silent input and gives back the
// attributes found. Not a terminal: the calls fail without effect.
termios EnterRawInput()
{
    termios found{};
    tcgetattr(STDIN_FILENO, &found);
    termios raw = found;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    return found;
}

void RestoreInput(const termios& found)
{
    tcsetattr(STDIN_FILENO, TCSANOW, &found);
}

} // namespace

int oss_getch()
{
    const termios found = EnterRawInput();
    const int byte = getc(stdin);
    RestoreInput(found);
    return byte;
}

std::optional<int> oss_query_getch()
{
    const termios found = EnterRawInput();
    int waiting = 0;
    if (ioctl(STDIN_FILENO, FIONREAD, &waiting) != 0)
        waiting = 0;
    std::optional<int> key;
    if (waiting > 0)
        key = oss_getch();
    RestoreInput(found);
    return key;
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
