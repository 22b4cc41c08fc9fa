#include "BackgroundJob.h"

#include "ShellSignals.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace benchtest {

namespace {

// Generous: a slow shared machine must not fail a test; a job that waits for ever must.
constexpr int kPatienceMs = 60000;
constexpr std::size_t kLargestOutcome = 4096;

// What the session leader reports, before the call's outcome.
struct SReport {
    bool stopped;
    bool keyLeft;
    termios before;
    termios after;
    std::size_t length;
};

bool WriteAll(int fd, void const* data, std::size_t size)
{
    auto const* bytes = static_cast<char const*>(data);
    while (size > 0) {
        ssize_t const put = write(fd, bytes, size);
        if (put <= 0)
            return false;
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// Reads `size` bytes, each within the patience; false when they do not come.
bool ReadAll(int fd, void* data, std::size_t size)
{
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, kPatienceMs) != 1)
            return false;
        ssize_t const got = read(fd, bytes, size);
        if (got <= 0)
            return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// The terminal's session leader, as a shell: it keeps the foreground and starts the job in a
// process group of its own once told to go, and typed input, if any, has arrived.
[[noreturn]] void Lead(int go, int report, std::function<std::string()> const& call)
{
    TakeAShellsSignals();
    std::signal(SIGHUP, SIG_IGN);
    char typed = 0;
    if (read(go, &typed, 1) != 1)
        _exit(2);
    if (typed == 't') {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        poll(&input, 1, kPatienceMs);
    }
    SReport sent{};
    tcgetattr(STDIN_FILENO, &sent.before);
    int called[2];
    if (pipe(called) != 0)
        _exit(2);
    pid_t const job = fork();
    if (job == 0) {
        setpgid(0, 0);
        std::string outcome = call();
        outcome.resize(std::min(outcome.size(), kLargestOutcome));
        _exit(WriteAll(called[1], outcome.data(), outcome.size()) ? 0 : 3);
    }
    close(called[1]);
    setpgid(job, job);
    int status = 0;
    waitpid(job, &status, WUNTRACED);
    if (WIFSTOPPED(status)) {
        sent.stopped = true;
        kill(job, SIGKILL);
        waitpid(job, &status, 0);
    }
    char outcome[kLargestOutcome];
    ssize_t const got = read(called[0], outcome, sizeof outcome);
    sent.length = got > 0 ? static_cast<std::size_t>(got) : 0;
    tcgetattr(STDIN_FILENO, &sent.after);
    int waiting = 0;
    sent.keyLeft = ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting > 0;
    _exit(WriteAll(report, &sent, sizeof sent) && WriteAll(report, outcome, sent.length) ? 0 : 3);
}

} // namespace

SBackgroundCall CallInTheBackground(std::function<bool(int controller)> const& prepare,
                                    std::function<std::string()> const& call)
{
    SBackgroundCall result;
    int go[2];
    int report[2];
    if (pipe2(go, O_CLOEXEC) != 0)
        return result;
    if (pipe2(report, O_CLOEXEC) != 0) {
        close(go[0]);
        close(go[1]);
        return result;
    }
    int controller = -1;
    pid_t const leader = forkpty(&controller, nullptr, nullptr, nullptr);
    if (leader == 0)
        Lead(go[0], report[1], call);
    close(go[0]);
    close(report[1]);
    if (leader > 0) {
        char const typed = prepare(controller) ? 't' : 'g';
        SReport got{};
        if (WriteAll(go[1], &typed, 1) && ReadAll(report[0], &got, sizeof got) && got.length <= kLargestOutcome) {
            result.outcome.resize(got.length);
            result.done = ReadAll(report[0], result.outcome.data(), got.length);
            result.stopped = got.stopped;
            result.keyLeft = got.keyLeft;
            result.before = got.before;
            result.after = got.after;
        }
        if (!result.done)
            kill(leader, SIGKILL);
        waitpid(leader, nullptr, 0);
        close(controller);
    }
    close(go[1]);
    close(report[0]);
    return result;
}

} // namespace benchtest
