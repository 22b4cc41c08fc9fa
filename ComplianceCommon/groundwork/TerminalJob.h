#pragma once
// A program started from an interactive shell is one of its jobs, and the shell may move it between
// the terminal's foreground and its background at any moment (`&`, fg, Ctrl-Z and bg). A job in the
// background that changes the terminal's modes or reads it is stopped by the kernel (SIGTTOU,
// SIGTTIN) until it is brought back, so whether the terminal may be used is asked each time it is.

#include <csignal>

namespace terminal_job
{

// Whether this process may change the modes of the terminal on `fd` and read its keys now: it is in
// that terminal's foreground, or the terminal is not one the process has job control on (not its
// controlling terminal, or no terminal at all). False for a terminal that has gone (hung up).
bool MayUse(int fd);

// Where the process was when MayUse last found it on its controlling terminal, for a terminal found
// gone since: a job in the background then was left to run, not left by its operator. Unknown while
// MayUse never found one (the process has none: no job control).
enum class EPlace { Unknown, Foreground, Background };
EPlace LastSeen();

// While one lives, the terminal calls of this thread never stop the process: a read the background
// may not make fails (EIO), a change of modes is made. For the calls that follow a MayUse() that said
// yes, in case the job is moved to the background in between: a change of modes begun in the
// foreground is then completed, and the modes it found are put back.
class NoStops
{
public:
    NoStops();
    ~NoStops();
    NoStops(const NoStops&) = delete;
    NoStops& operator=(const NoStops&) = delete;

private:
    sigset_t m_Found;
};

} // namespace terminal_job
