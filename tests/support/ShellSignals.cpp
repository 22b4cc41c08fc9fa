#include "ShellSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace benchtest {
namespace {

// How many IgnoredAtStart keep each signal ignored; read in children after a fork, lock-free.
std::atomic<int> gKeptIgnored[NSIG];
static_assert(std::atomic<int>::is_always_lock_free);

bool Kept(int signal) { return gKeptIgnored[signal].load(std::memory_order_relaxed) > 0; }

} // namespace

void TakeAShellsSignals() noexcept
{
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction now{};
        if (sigaction(signal, nullptr, &now) != 0)
            continue;
        bool const ignored = now.sa_handler == SIG_IGN && (now.sa_flags & SA_SIGINFO) == 0;
        if (ignored == Kept(signal))
            continue;
        struct sigaction wanted{};
        wanted.sa_handler = Kept(signal) ? SIG_IGN : SIG_DFL;
        sigaction(signal, &wanted, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

void TakeAShellsSignals(posix_spawnattr_t& attributes)
{
    sigset_t defaults;
    sigfillset(&defaults);
    for (int signal = 1; signal < NSIG; ++signal)
        if (Kept(signal))
            sigdelset(&defaults, signal);
    sigset_t none;
    sigemptyset(&none);
    short flags = 0;
    posix_spawnattr_getflags(&attributes, &flags);
    posix_spawnattr_setflags(&attributes, static_cast<short>(flags | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
}

void KeepIgnoredAtStart(int signal, bool kept)
{
    if (signal > 0 && signal < NSIG)
        gKeptIgnored[signal].fetch_add(kept ? 1 : -1);
}

SShellRun RunInAShell(std::string const& command)
{
    SShellRun run;
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0)
        return run;
    pid_t const child = fork();
    if (child == 0) {
        if (dup2(output[1], STDOUT_FILENO) < 0)
            _exit(127);
        TakeAShellsSignals();
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(output[1]);
    char block[4096];
    for (ssize_t got; child > 0 && (got = read(output[0], block, sizeof block)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        run.output.append(block, static_cast<std::size_t>(got));
    }
    close(output[0]);
    int status = 0;
    pid_t ended = -1;
    while (child > 0 && (ended = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    if (ended == child && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    return run;
}

} // namespace benchtest
