#include "groundwork/TerminalJob.h"

#include <atomic>
#include <cerrno>
#include <pthread.h>
#include <unistd.h>

namespace terminal_job
{

namespace
{

std::atomic<EPlace>& Seen()
{
    static std::atomic<EPlace> seen{EPlace::Unknown};
    return seen;
}

} // namespace

bool MayUse(int fd)
{
    const pid_t foreground = tcgetpgrp(fd);
    if (foreground == -1)
        // ENOTTY: no terminal, or not the controlling one: nothing stops a process that uses it.
        return errno != EIO;
    const bool ours = foreground == getpgrp();
    Seen() = ours ? EPlace::Foreground : EPlace::Background;
    return ours;
}

EPlace LastSeen()
{
    return Seen().load();
}

NoStops::NoStops()
{
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTTIN);
    sigaddset(&stops, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &stops, &m_Found);
}

NoStops::~NoStops()
{
    pthread_sigmask(SIG_SETMASK, &m_Found, nullptr);
}

} // namespace terminal_job
