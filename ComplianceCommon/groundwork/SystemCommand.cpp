#include "groundwork/SystemCommand.h"

#include "groundwork/Clock.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ProcessTree.h"
#include "groundwork/ChildSignals.h"
#include "groundwork/ProgramEnd.h"
#include "groundwork/UserAbort.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

// The longest pause between two looks at a child that runs: how late a stop reaches it at most.
constexpr std::chrono::milliseconds kLongestLookPause{20};

std::string ToStdString(basic_sv_wrapper<char> const& view)
{
    return view.size() ? std::string(view.data(), view.size()) : std::string();
}

// Makes the remembered working directory current again, also when an
// exception leaves.
class WorkingDirectoryGuard
{
public:
    WorkingDirectoryGuard() : m_Saved(std::filesystem::current_path()) {}
    ~WorkingDirectoryGuard()
    {
        std::error_code ignored;
        std::filesystem::current_path(m_Saved, ignored);
    }
    WorkingDirectoryGuard(const WorkingDirectoryGuard&) = delete;
    WorkingDirectoryGuard& operator=(const WorkingDirectoryGuard&) = delete;

private:
    std::filesystem::path m_Saved;
};

// The shell on `commandLine`, begun with the signals a shell would give it, in a process group of
// its own, which the program's keeper holds; -1 when it could not be.
pid_t StartShell(const std::string& commandLine)
{
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0)
        return -1;
    short flags = POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&attributes, 0);
    const program_end::SChildSignals childSignals = program_end::ChildSignals();
    if (childSignals.given) {
        posix_spawnattr_setsigmask(&attributes, &childSignals.mask);
        posix_spawnattr_setsigdefault(&attributes, &childSignals.defaults);
        flags |= POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    }
    posix_spawnattr_setflags(&attributes, flags);
    std::string shell = "sh";
    std::string option = "-c";
    std::string command = commandLine;
    char* arguments[] = {shell.data(), option.data(), command.data(), nullptr};
    pid_t child = -1;
    const int failed = posix_spawn(&child, "/bin/sh", nullptr, &attributes, arguments, environ);
    posix_spawnattr_destroy(&attributes);
    return failed == 0 ? child : -1;
}

// The stops asked for before a child started, which are not its to heed.
struct SStopsBefore {
    int signal = program_end::StopSignal();
    bool requested = ZelUserAbort::UserAbortRequested();
};

// Kills the child with all it started, its group and what it had started at the stop.
void KillChild(pid_t child, std::vector<SProcess> atTheStop)
{
    // Not reaped yet: its pid alone names it, and its group.
    atTheStop.emplace_back().pid = child;
    KillProcessTrees(atTheStop);
    kill(-child, SIGKILL);
}

// Waits for the child to end, and leaves it to be reaped; a stop asked for since `before` (a
// signal, an abort request) is passed on to it, its group and all it started, unless abort is held
// back, so that the run goes on to its next abort check. What the child had started at the stop is
// waited for too (a script's own tools may outlive its shell), and what has not ended after the
// stop's grace is killed. False when it could not be waited for.
bool WaitForChild(pid_t child, const SStopsBefore& before)
{
    const int signalBefore = before.signal;
    const bool requestedBefore = before.requested;
    bool passedOn = false;
    std::vector<SProcess> atTheStop; // waited for from the stop until killed
    // Real time, each look's at most the longest pause: a program stopped (Ctrl-Z) or a machine
    // suspended meanwhile gives its tool no less.
    bool graced = false; // from a stop until the kill
    Clock::duration graceLeft{};
    std::chrono::milliseconds pause{1};
    for (;;) {
        siginfo_t ended{};
        const int result = waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOHANG | WNOWAIT);
        if (result != 0 && errno != EINTR)
            return false;
        if (result == 0 && ended.si_pid == child && std::none_of(atTheStop.begin(), atTheStop.end(), StillRuns))
            return true;
        if (!passedOn && !ZelUserAbort::IsPaused()) {
            const int signal = signalBefore == 0 ? program_end::StopSignal() : 0;
            const bool requested = !requestedBefore && ZelUserAbort::UserAbortRequested();
            if (signal != 0 || requested) {
                // The shell and what it runs: a script's own tools outlive its shell otherwise,
                // and what it let go lives on in its group.
                atTheStop = SignalProcessTree(child, signal != 0 ? signal : SIGTERM);
                kill(-child, signal != 0 ? signal : SIGTERM);
                graceLeft = program_end::StopGrace();
                graced = true;
                passedOn = true;
            }
        }
        if (graced && graceLeft <= Clock::duration::zero()) {
            KillChild(child, atTheStop);
            // Killed: only the child is left to be waited for.
            atTheStop.clear();
            graced = false;
        }
        // A wait for another process: real time, whatever the bench's clock.
        const Clock::time_point slept = Clock::RealTime().now();
        Clock::real_sleep_for(pause);
        if (graced)
            graceLeft -= std::min<Clock::duration>(Clock::RealTime().now() - slept, kLongestLookPause);
        pause = std::min(pause * 2, kLongestLookPause);
    }
}

} // namespace

bool oss_system(basic_sv_wrapper<char> const& program, basic_sv_wrapper<char> const& arguments,
                basic_sv_wrapper<char> const& directory)
{
    std::string commandLine = ToStdString(program);
    const std::string argumentText = ToStdString(arguments);
    const std::string folder = ToStdString(directory);

    WorkingDirectoryGuard restoreDirectory;
    if (!folder.empty() && std::filesystem::is_directory(folder))
        std::filesystem::current_path(folder);

    if (!argumentText.empty())
        commandLine += ' ' + argumentText;
    // Taken before the start: a stop that comes as the tool starts is the tool's.
    const SStopsBefore before;
    const pid_t child = program_end::StartTool([&commandLine] { return StartShell(commandLine); });
    if (child < 0)
        return false;
    const bool ended = WaitForChild(child, before);
    int status = 0;
    pid_t reaped = -1;
    while (ended && (reaped = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    return reaped == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

CSafeString ShellQuote(basic_sv_wrapper<char> const& text)
{
    const std::string_view raw(text.data() ? text.data() : "", text.size());
    if (raw.find('\0') != std::string_view::npos)
        DoThrow<ZelRunTimeException>("ShellQuote: the text holds a NUL byte at offset %zu.", raw.find('\0'));
    std::string quoted = "'";
    for (const char c : raw) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return CSafeString(quoted.c_str());
}
