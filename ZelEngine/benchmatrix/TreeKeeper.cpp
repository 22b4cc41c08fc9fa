// treekeeper: runs a program and, however it ends, ends everything it started. Programs a run starts
// in sessions or process groups of their own (a terminal's, setsid's) are out of reach of a signal
// to the run's group, and stay when their parent goes; as the subreaper of the run they become this
// program's children, so that none is left.
//
// Usage: treekeeper [--grace <seconds>] -- <program> [argument ...]
// A stop signal (SIGTERM, SIGINT, SIGHUP, SIGQUIT), and the end of the process that started this one,
// is passed to every process of the run; once the program has ended (and what is left had a moment
// to end on its own: a program's keeper clears what it held just after it), or the grace time
// (default 30 s) after a stop signal has passed, what is left of the run gets SIGTERM, then, after
// the grace time, SIGKILL. Exits with the program's status (128 + its signal when a signal ended it), 125 when the
// program could not be watched, 127 when it could not be started.
#include "groundwork/ProcessTree.h"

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

// Every process below this one, as /proc lists them now (a process that ends meanwhile is missed,
// and is gone).
std::vector<SProcess> Descendants()
{
    std::vector<SProcess> tree = ProcessTree(getpid());
    if (!tree.empty())
        tree.erase(tree.begin());
    return tree;
}

std::string Names(const std::vector<SProcess>& processes)
{
    std::string names;
    for (const SProcess& process : processes)
        names += " " + std::to_string(process.pid) + " (" + process.name + ")";
    return names;
}

void SignalAll(const std::vector<SProcess>& processes, int signal)
{
    for (const SProcess& process : processes)
        kill(process.pid, signal);
}

struct Run
{
    pid_t program = -1;
    std::optional<int> status; // the program's, once it has ended

    // Reaps every child that has ended; whether any child is left.
    bool Reap()
    {
        for (;;) {
            int raw = 0;
            const pid_t ended = waitpid(-1, &raw, WNOHANG);
            if (ended == 0)
                return true;
            if (ended < 0)
                return errno != ECHILD;
            if (ended == program)
                status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        }
    }
};

const int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// How long what a program leaves has to end on its own before it is named and ended.
constexpr auto kLeftPatience = std::chrono::seconds(2);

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

// Sends the signal to what is left of the run and waits, at most the grace time, for all of it to end.
void EndWithin(Run& run, const sigset_t& set, int signal, Clock::duration grace)
{
    const Clock::time_point deadline = Clock::now() + grace;
    SignalAll(Descendants(), signal);
    // A process that starts another meanwhile: the newcomer is sent the signal at the next look.
    while (run.Reap() && Clock::now() < deadline) {
        WaitForSignal(set, std::min(deadline, Clock::now() + std::chrono::milliseconds(200)));
        SignalAll(Descendants(), signal);
    }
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
    // The run's own group: a signal to the caller's group reaches this process only through the
    // caller's end, which it takes as a stop.
    const pid_t caller = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    setpgid(0, 0);

    sigset_t set, previous;
    sigemptyset(&set);
    for (int signal : kStopSignals)
        sigaddset(&set, signal);
    sigaddset(&set, SIGCHLD);
    sigprocmask(SIG_BLOCK, &set, &previous);

    Run run;
    run.program = fork();
    if (run.program < 0) {
        std::fprintf(stderr, "treekeeper: cannot start %s: %s\n", argv[first], std::strerror(errno));
        return 127;
    }
    if (run.program == 0) {
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        // The run ends with this process, should it be killed.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        execvp(argv[first], argv + first);
        std::fprintf(stderr, "treekeeper: cannot start %s: %s\n", argv[first], std::strerror(errno));
        _exit(127);
    }

    std::optional<Clock::time_point> stopped;
    int stop = getppid() != caller ? SIGTERM : 0;
    while (run.Reap() && !run.status) {
        if (stop != 0 && !stopped) {
            stopped = Clock::now() + grace;
            SignalAll(Descendants(), stop);
        }
        if (stopped && Clock::now() >= *stopped)
            break;
        const int got = WaitForSignal(set, stopped);
        if (got != SIGCHLD && got > 0 && stop == 0)
            stop = got;
    }
    // What the program left running, or all of the run after a stop that it outlasted.
    if (run.status)
        for (const Clock::time_point deadline = Clock::now() + kLeftPatience;
             run.Reap() && !Descendants().empty() && Clock::now() < deadline;)
            WaitForSignal(set, std::min(deadline, Clock::now() + std::chrono::milliseconds(50)));
    const std::vector<SProcess> left = Descendants();
    if (run.status && !left.empty())
        std::fprintf(stderr, "treekeeper: still running when %s ended, and ended now:%s\n", argv[first], Names(left).c_str());
    EndWithin(run, set, SIGTERM, run.status ? grace : Clock::duration::zero());
    EndWithin(run, set, SIGKILL, grace);
    if (run.Reap())
        std::fprintf(stderr, "treekeeper: not ended even when killed:%s\n", Names(Descendants()).c_str());
    return run.status.value_or(128 + SIGKILL);
}
