// treekeeper: runs a program and, however it ends, ends everything it started, as the programs'
// own keeper does for theirs: as the subreaper of the run, whatever the run leaves (also in sessions
// or process groups of its own, a terminal's, setsid's) becomes this program's child once its parent
// has gone, and is ended as the program's keeper ends what a program leaves.
//
// Usage: treekeeper [--grace <seconds>] -- <program> [argument ...]
// A stop signal (SIGTERM, SIGINT, SIGHUP, SIGQUIT), and the end of the process that started this
// one, is passed to the program's process group; once the program has ended, or the grace time
// (default 30 s) after a stop signal has passed, what is left of the run gets SIGTERM, then, after
// the grace time, SIGKILL. Exits with the program's status (128 + its signal when a signal ended
// it), 125 when the program could not be watched, 127 when it could not be started.
#include "groundwork/ProcessTree.h"
#include "internal/ChildSweep.h"

#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

std::string Names(const std::vector<SProcess>& processes)
{
    std::string names;
    for (const SProcess& process : processes)
        names += " " + std::to_string(process.pid) + " (" + process.name + ")";
    return names;
}

// The program's status once it has ended (it is reaped then); every other child that has ended is
// reaped too.
std::optional<int> Reap(pid_t program)
{
    std::optional<int> status;
    for (pid_t child : program_end::keeper::Children()) {
        int raw = 0;
        if (waitpid(child, &raw, WNOHANG) == child && child == program)
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }
    return status;
}

// Waits for a signal of the set until the deadline (none: for ever); 0 when none came.
int WaitForSignal(const sigset_t& set, std::optional<Clock::time_point> deadline)
{
    if (!deadline)
        return sigwaitinfo(&set, nullptr);
    const auto left = std::max(Clock::duration::zero(), *deadline - Clock::now());
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    const timespec timeout{static_cast<time_t>(seconds.count()),
                           static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count())};
    const int got = sigtimedwait(&set, nullptr, &timeout);
    return got < 0 ? 0 : got;
}

} // namespace

int main(int argc, char** argv)
{
    Clock::duration grace = std::chrono::seconds(30);
    int first = 1;
    if (first + 1 < argc && std::strcmp(argv[first], "--grace") == 0) {
        unsigned seconds = 0;
        const char* end = argv[first + 1] + std::strlen(argv[first + 1]);
        if (std::from_chars(argv[first + 1], end, seconds).ptr != end) {
            std::fprintf(stderr, "treekeeper: --grace takes a number of seconds, not \"%s\"\n", argv[first + 1]);
            return 125;
        }
        grace = std::chrono::seconds(seconds);
        first += 2;
    }
    if (first < argc && std::strcmp(argv[first], "--") == 0)
        ++first;
    if (first >= argc) {
        std::fprintf(stderr, "Usage: treekeeper [--grace <seconds>] -- <program> [argument ...]\n");
        return 125;
    }
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        std::fprintf(stderr, "treekeeper: cannot watch what %s starts: %s\n", argv[first], std::strerror(errno));
        return 125;
    }
    const pid_t caller = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);

    sigset_t set, previous;
    sigemptyset(&set);
    for (int signal : kStopSignals)
        sigaddset(&set, signal);
    sigaddset(&set, SIGCHLD);
    sigprocmask(SIG_BLOCK, &set, &previous);

    const pid_t program = fork();
    if (program < 0) {
        std::fprintf(stderr, "treekeeper: cannot start %s: %s\n", argv[first], std::strerror(errno));
        return 127;
    }
    if (program == 0) {
        // A group of its own, which a stop reaches whole.
        setpgid(0, 0);
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        // The run ends with this process, should it be killed.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        execvp(argv[first], argv + first);
        std::fprintf(stderr, "treekeeper: cannot start %s: %s\n", argv[first], std::strerror(errno));
        _exit(127);
    }
    setpgid(program, program);

    std::optional<Clock::time_point> stopped;
    int stop = getppid() != caller ? SIGTERM : 0;
    std::optional<int> status;
    while (!(status = Reap(program))) {
        if (stop != 0 && !stopped) {
            stopped = Clock::now() + grace;
            kill(-program, stop);
        }
        if (stopped && Clock::now() >= *stopped)
            break;
        const int got = WaitForSignal(set, stopped);
        if (got != SIGCHLD && got > 0 && stop == 0)
            stop = got;
    }
    // What the program left running, or all of the run after a stop that it outlasted.
    const std::vector<SProcess> left = program_end::keeper::EndChildren(0, status ? grace : Clock::duration::zero());
    if (status && !left.empty())
        std::fprintf(stderr, "treekeeper: still running when %s ended, and ended now:%s\n", argv[first], Names(left).c_str());
    if (const std::vector<pid_t> held = program_end::keeper::Children(); !held.empty()) {
        std::vector<SProcess> named;
        for (pid_t child : held) {
            SProcess unknown;
            unknown.pid = child;
            named.push_back(ReadProcess(child).value_or(unknown));
        }
        std::fprintf(stderr, "treekeeper: not ended even when killed:%s\n", Names(named).c_str());
    }
    if (!status)
        status = 128 + SIGKILL;
    return *status;
}
