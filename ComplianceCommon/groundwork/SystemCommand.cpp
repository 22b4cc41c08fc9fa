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
// its own; -1 when it could not be.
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

// Whether a process of the group runs still (one that has ended and waits to be reaped does not).
bool GroupRuns(pid_t group)
{
    const std::vector<SProcess> members = ProcessGroup(group);
    return std::any_of(members.begin(), members.end(),
                       [](const SProcess& member) { return member.state != 'Z' && member.state != 'X'; });
}

// Waits for the child to end, and leaves it to be reaped; a stop asked for since `before` (a
// signal, an abort request) is passed on to its process group (the shell and what it runs, whose
// own tools may outlive it), unless abort is held back, so that the run goes on to its next abort
// check. The group is waited for from the stop on, and killed once the stop's grace has passed.
// The group's number is the child's, which is not reaped before the end: no other group can have
// it meanwhile. What the tool let go in a session of its own ends with the program, at its parent's
// hands. False when the child could not be waited for.
bool WaitForChild(pid_t child, const SStopsBefore& before)
{
    bool passedOn = false;
    bool killed = false;
    // Real time, each look's at most the longest pause: a program stopped (Ctrl-Z) or a machine
    // suspended meanwhile gives its tool no less.
    Clock::duration graceLeft{};
    Clock::time_point looked = Clock::RealTime().now();
    std::chrono::milliseconds pause{1};
    for (;;) {
        siginfo_t ended{};
        const int result = waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOHANG | WNOWAIT);
        if (result != 0 && errno != EINTR)
            return false;
        if (result == 0 && ended.si_pid == child && (!passedOn || killed || !GroupRuns(child)))
            return true;
        const Clock::time_point now = Clock::RealTime().now();
        if (passedOn)
            graceLeft -= std::min<Clock::duration>(now - looked, kLongestLookPause);
        looked = now;
        if (!passedOn && !ZelUserAbort::IsPaused()) {
            const int signal = before.signal == 0 ? program_end::StopSignal() : 0;
            const bool requested = !before.requested && ZelUserAbort::UserAbortRequested();
            if (signal != 0 || requested) {
                kill(-child, signal != 0 ? signal : SIGTERM);
                graceLeft = program_end::StopGrace();
                passedOn = true;
            }
        }
        if (passedOn && !killed && graceLeft <= Clock::duration::zero()) {
            kill(-child, SIGKILL);
            killed = true;
        }
        // A wait for another process: real time, whatever the bench's clock.
        Clock::real_sleep_for(pause);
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
    const pid_t child = StartShell(commandLine);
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
