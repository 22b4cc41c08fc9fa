#include "internal/RunKeeper.h"

#include "groundwork/ProcessTree.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace program_end::keeper
{

namespace
{

using Steady = std::chrono::steady_clock;

// How long the keeper waits for the removals before it says what it knows and ends: a disk that no
// longer answers (a share whose server went away) holds its remover, not the keeper.
constexpr auto kRemovalPatience = std::chrono::seconds(10);
// How long killed processes have to be gone before their folders are removed.
constexpr auto kKilledPatience = std::chrono::seconds(5);
// How long the program's exit status is looked for once it has ended (its parent reaps it).
constexpr auto kStatusPatience = std::chrono::seconds(1);
// How long the line the keeper says may wait for standard error to take it.
constexpr int kSayPatienceMs = 1000;
constexpr std::size_t kLongestPath = 4096;
constexpr std::size_t kLongestNote = sizeof(SNote) + kLongestPath;
// Where the link and the handle on the program lie in the keeper, the only descriptors it keeps
// beside the standard three.
constexpr int kLinkInKeeper = 3;
constexpr int kProgramInKeeper = 4;

// The system's handles on processes (older C libraries name none of them).
constexpr unsigned kSignalProcessGroup = 1u << 2;
constexpr std::uint64_t kInfoExit = 1u << 3;
struct SPidfdInfo {
    std::uint64_t mask = 0;
    std::uint64_t cgroupid = 0;
    std::uint32_t ids[11] = {};
    std::int32_t exitCode = 0;
};
constexpr unsigned long kGetInfo = _IOWR(0xFF, 11, SPidfdInfo);

int OpenHandle(pid_t pid)
{
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

// Signals the process group of the process `handle` names, also once that process has gone: the
// same group, never another that took its number. False with errno set where it could not.
bool SignalGroup(int handle, int signal)
{
    return syscall(SYS_pidfd_send_signal, handle, signal, nullptr, kSignalProcessGroup) == 0;
}

struct STool {
    SProcess leader;
    int handle = -1;
};

struct SHeld {
    std::string lock;
    std::string logs;
    std::vector<std::string> temporary;
    std::vector<STool> tools;
    std::optional<SNote> ending;
};

// Holds `path` as `what`, or lets it go.
void Keep(SHeld& held, EHeld what, std::string path, bool hold)
{
    if (what == EHeld::TemporaryFolder) {
        std::erase(held.temporary, path);
        if (hold)
            held.temporary.push_back(std::move(path));
        return;
    }
    std::string* const single = what == EHeld::Lock ? &held.lock : what == EHeld::RunLogs ? &held.logs : nullptr;
    if (single != nullptr && (hold || *single == path))
        *single = hold ? std::move(path) : std::string();
}

// Drops the tools of which nothing is left, so that a long session holds no handle for each.
void ForgetEndedTools(SHeld& held)
{
    std::erase_if(held.tools, [](const STool& tool) {
        if (SignalGroup(tool.handle, 0) || errno != ESRCH)
            return false;
        close(tool.handle);
        return true;
    });
}

void Take(SHeld& held, const SNote& note, std::string path, int handle)
{
    switch (note.note) {
    case ENote::Hold:
    case ENote::Release:
        Keep(held, static_cast<EHeld>(note.what), std::move(path), note.note == ENote::Hold);
        return;
    case ENote::Tool: {
        ForgetEndedTools(held);
        STool tool;
        // Read while the program has not reaped it: the pid is still the tool's.
        tool.leader = ReadProcess(note.number).value_or(SProcess{});
        tool.leader.pid = note.number;
        tool.handle = handle;
        held.tools.push_back(std::move(tool));
        return;
    }
    case ENote::Ending:
        held.ending = note;
        return;
    }
}

// Reads the notes waiting on the link; false once the link has closed.
bool ReadNotes(int link, SHeld& held)
{
    for (;;) {
        char buffer[kLongestNote];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
        iovec part{buffer, sizeof buffer};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = recvmsg(link, &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno == EAGAIN;
        if (got == 0)
            return false;
        int handle = -1;
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header))
            if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS)
                std::memcpy(&handle, CMSG_DATA(header), sizeof handle);
        if (static_cast<std::size_t>(got) < sizeof(SNote)) {
            if (handle >= 0)
                close(handle);
            continue;
        }
        SNote note;
        std::memcpy(&note, buffer, sizeof note);
        if (note.note != ENote::Tool && handle >= 0) {
            close(handle);
            handle = -1;
        }
        if (note.note == ENote::Tool && handle < 0)
            continue;
        Take(held, note, std::string(buffer + sizeof note, static_cast<std::size_t>(got) - sizeof note), handle);
    }
}

// The program's end as waitpid gives it: from the program while it waits to be reaped, or from the
// system's record of it once its parent has reaped it; none where neither tells in time.
std::optional<int> ExitStatus(const SProcess& program, int handle)
{
    const Steady::time_point deadline = Steady::now() + kStatusPatience;
    for (;;) {
        if (const std::optional<SProcess> ended = ReadProcess(program.pid);
            ended && ended->state == 'Z' && ended->startTime == program.startTime)
            return ended->exitStatus;
        SPidfdInfo info;
        info.mask = kInfoExit;
        if (handle >= 0 && ioctl(handle, kGetInfo, &info) == 0) {
            if ((info.mask & kInfoExit) != 0)
                return info.exitCode;
        } else if (handle < 0 || errno != ESRCH) {
            // A system that keeps no record.
            return std::nullopt;
        }
        if (Steady::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Kills what is left of every tool: the tree below a leader that still runs, and its group, where
// what the tool let go lives on; then waits, a moment at most, until none of it runs.
void KillTools(const SHeld& held)
{
    if (held.tools.empty())
        return;
    std::vector<SProcess> roots;
    for (const STool& tool : held.tools) {
        roots.push_back(tool.leader);
        // The members by number only while the group lives: then no other group has its number.
        if (SignalGroup(tool.handle, 0))
            for (SProcess& member : ProcessGroup(tool.leader.pid))
                roots.push_back(std::move(member));
    }
    const std::vector<SProcess> killed = KillProcessTrees(roots);
    for (const STool& tool : held.tools)
        SignalGroup(tool.handle, SIGKILL);
    const Steady::time_point deadline = Steady::now() + kKilledPatience;
    while (std::any_of(killed.begin(), killed.end(), StillRuns) && Steady::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// Whether the lock file still says it is the program's (its first line is the program's pid): a
// lock another run has taken since is that run's.
bool LockIsTheProgramS(const std::string& lock, pid_t program)
{
    const int file = open(lock.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (file < 0)
        return false;
    char text[32] = {};
    const ssize_t got = read(file, text, sizeof text - 1);
    close(file);
    pid_t owner = 0;
    const auto [end, failed] = std::from_chars(text, text + std::max<ssize_t>(got, 0), owner);
    return failed == std::errc() && owner == program && (*end == '\n' || *end == '\0');
}

struct SRemoved {
    bool finished = false;
    bool logsExist = false;
};

// Releases the lock and removes the temporary folders in a process of its own, which holds no
// descriptor of the program's: a disk that does not answer holds it, not the keeper.
SRemoved Remove(const SHeld& held, pid_t program)
{
    if (held.lock.empty() && held.temporary.empty() && held.logs.empty())
        return {true, false};
    int done[2];
    if (pipe2(done, O_CLOEXEC) != 0)
        return {};
    const pid_t remover = fork();
    if (remover == 0) {
        close(done[0]);
        for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO, kLinkInKeeper})
            close(fd);
        if (!held.lock.empty() && LockIsTheProgramS(held.lock, program))
            unlink(held.lock.c_str());
        std::error_code ignored;
        for (const std::string& folder : held.temporary)
            std::filesystem::remove_all(folder, ignored);
        const char logs = !held.logs.empty() && std::filesystem::is_directory(held.logs, ignored) ? '1' : '0';
        [[maybe_unused]] const ssize_t written = write(done[1], &logs, 1);
        _exit(0);
    }
    close(done[1]);
    SRemoved removed;
    pollfd answer{done[0], POLLIN, 0};
    const int patience = static_cast<int>(std::chrono::milliseconds(kRemovalPatience).count());
    char logs = 0;
    if (remover > 0 && poll(&answer, 1, patience) > 0 && read(done[0], &logs, 1) == 1)
        removed = {true, logs == '1'};
    close(done[0]);
    if (remover > 0 && removed.finished)
        waitpid(remover, nullptr, 0);
    return removed;
}

std::string SignalName(int signal)
{
    const char* name = strsignal(signal);
    return name != nullptr ? name : "signal " + std::to_string(signal);
}

std::string Seconds(std::int64_t milliseconds)
{
    const std::int64_t whole = milliseconds / 1000;
    const std::int64_t tenths = milliseconds % 1000 / 100;
    return std::to_string(whole) + (tenths != 0 ? "." + std::to_string(tenths) : std::string()) + " s";
}

// Signals by which a program crashes rather than is ended.
bool IsCrash(int signal)
{
    return signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE || signal == SIGABRT ||
           signal == SIGTRAP || signal == SIGSYS;
}

// How the program ended, where that was not its own end of a run; empty for its own end.
std::string HowItEnded(const SHeld& held, std::optional<int> status)
{
    const bool running = !held.logs.empty();
    if (held.ending) {
        const SNote& ending = *held.ending;
        const std::string signal = SignalName(ending.number);
        const bool reported = ending.afterReport != 0 && !running;
        switch (static_cast<EEnding>(ending.what)) {
        case EEnding::FirstSignal:
            return "The program was ended at once, by a signal (" + signal + ").";
        case EEnding::SecondSignal:
            return reported ? "The program was ended after its report, by a second signal (" + signal +
                                  "); the report stays as written."
                            : "The program was ended at once, by a second signal (" + signal + ").";
        case EEnding::Grace:
            return std::string(reported ? "The program was ended after its report: it had not ended "
                                        : "The program was ended: it had not ended ") +
                   Seconds(ending.graceMs) + " after a signal (" + signal + ")" +
                   (reported ? "; the report stays as written." : ".");
        }
    }
    if (status && WIFSIGNALED(*status))
        return (IsCrash(WTERMSIG(*status)) ? "The program crashed (" : "The program was killed by a signal (") +
               SignalName(WTERMSIG(*status)) + ")" + (running ? " before its run's report." : ".");
    if (!running)
        return {};
    if (status && WIFEXITED(*status))
        return "The program ended with " + std::to_string(WEXITSTATUS(*status)) + " before its run's report.";
    return "The program ended before its run's report.";
}

// Says `text` on standard error, unless that waits longer than a moment.
void Say(const std::string& text)
{
    pollfd room{STDERR_FILENO, POLLOUT, 0};
    if (text.empty() || poll(&room, 1, kSayPatienceMs) <= 0 || (room.revents & POLLOUT) == 0)
        return;
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
}

[[noreturn]] void End(SHeld& held, const SProcess& program, int handle)
{
    const std::optional<int> status = ExitStatus(program, handle);
    KillTools(held);
    const SRemoved removed = Remove(held, program.pid);
    std::string text;
    if (const std::string how = HowItEnded(held, status); !how.empty())
        text += how + "\n";
    if (!held.logs.empty() && (removed.logsExist || !removed.finished))
        text += "The test logs of this run are kept in: " + held.logs + "\n";
    if (!removed.finished)
        text += "Not all the program left could be removed: the disk did not answer within " +
                Seconds(std::chrono::milliseconds(kRemovalPatience).count()) + ".\n";
    Say(text);
    _exit(0);
}

// The keeper's own signals: none of the terminal's or a kill's ends it before the program.
void IgnoreTheProgramsSignals()
{
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction action{};
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal == SIGKILL || signal == SIGSTOP)
            continue;
        const bool ignored = signal == SIGINT || signal == SIGQUIT || signal == SIGHUP || signal == SIGTERM ||
                             signal == SIGTSTP || signal == SIGTTIN || signal == SIGTTOU || signal == SIGPIPE;
        action.sa_handler = ignored ? SIG_IGN : SIG_DFL;
        sigaction(signal, &action, nullptr);
    }
}

// Only what the keeper needs: the link, the handle on the program, and standard error for its line.
void KeepOnly(int link, int program)
{
    const int movedLink = fcntl(link, F_DUPFD_CLOEXEC, kProgramInKeeper + 1);
    const int movedProgram = program >= 0 ? fcntl(program, F_DUPFD_CLOEXEC, kProgramInKeeper + 1) : -1;
    const int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nothing >= 0) {
        dup2(nothing, STDIN_FILENO);
        dup2(nothing, STDOUT_FILENO);
    }
    dup3(movedLink, kLinkInKeeper, O_CLOEXEC);
    if (movedProgram >= 0)
        dup3(movedProgram, kProgramInKeeper, O_CLOEXEC);
    close_range(kProgramInKeeper + 1, ~0U, 0);
}

[[noreturn]] void Serve(int link, const SProcess& program, int handle)
{
    setsid();
    prctl(PR_SET_NAME, "zel-keeper");
    IgnoreTheProgramsSignals();
    KeepOnly(link, handle);
    handle = handle >= 0 ? kProgramInKeeper : -1;
    SHeld held;
    bool linked = true;
    for (;;) {
        pollfd watched[2] = {{kLinkInKeeper, POLLIN, 0}, {handle, POLLIN, 0}};
        const bool failed = poll(watched, 2, handle >= 0 || linked ? -1 : 0) < 0 && errno != EINTR;
        if (linked && watched[0].revents != 0)
            linked = ReadNotes(kLinkInKeeper, held);
        // Without a handle on it, the program's end is the link's: it closes as the program ends.
        const bool ended = handle >= 0 ? (watched[1].revents & POLLIN) != 0 : !linked;
        if (ended || failed) {
            // What the program said as it ended is on the link before its end is seen.
            if (linked)
                ReadNotes(kLinkInKeeper, held);
            End(held, program, handle);
        }
    }
}

} // namespace

int Start()
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        std::fprintf(stderr, "The program's keeper could not be started: %s\n", std::strerror(errno));
        return -1;
    }
    SProcess program = ReadProcess(getpid()).value_or(SProcess{});
    program.pid = getpid();
    // Taken before the keeper starts: the keeper has a handle on the program however soon it ends.
    const int handle = OpenHandle(program.pid);
    const pid_t keeper = fork();
    if (keeper == 0) {
        close(pair[0]);
        Serve(pair[1], program, handle);
    }
    if (handle >= 0)
        close(handle);
    close(pair[1]);
    if (keeper < 0) {
        std::fprintf(stderr, "The program's keeper could not be started: %s\n", std::strerror(errno));
        close(pair[0]);
        return -1;
    }
    return pair[0];
}

void Send(int link, const SNote& note, std::string_view path, int handle) noexcept
{
    if (link < 0)
        return;
    char buffer[kLongestNote];
    path = path.substr(0, kLongestPath);
    std::memcpy(buffer, &note, sizeof note);
    if (!path.empty())
        std::memcpy(buffer + sizeof note, path.data(), path.size());
    iovec part{buffer, sizeof note + path.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (handle >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &handle, sizeof handle);
    }
    // Never for long: a keeper that is not read (stopped by hand) costs the program nothing.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (sendmsg(link, &message, MSG_DONTWAIT | MSG_NOSIGNAL) >= 0 || (errno != EAGAIN && errno != EINTR))
            return;
        pollfd room{link, POLLOUT, 0};
        poll(&room, 1, 1000);
    }
}

} // namespace program_end::keeper
