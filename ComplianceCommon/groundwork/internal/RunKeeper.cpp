#include "internal/RunKeeper.h"

#include "internal/ChildSweep.h"
#include "internal/KeeperLink.h"
#include "internal/PatientRemoval.h"
#include "internal/RunRecord.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace program_end::keeper
{

namespace
{

using Steady = std::chrono::steady_clock;

constexpr auto kDefaultGrace = std::chrono::seconds(5);
// How long the line the keeper says may wait for standard error to take it.
constexpr int kSayPatienceMs = 1000;
// The name the keeper shows in a process list (ps, top, pgrep), in place of the program's.
constexpr char kKeeperName[] = "zel-keeper";
// Names a folder the keeper removes once the program has ended, however it ended: the settings copy
// of a run whose script cannot be relied on to remove it (its terminal closed under it).
constexpr const char* kRemovedAfterTheRun = "ZEL_REMOVE_AFTER_RUN";

// The folder kRemovedAfterTheRun names, where it is one of this account's own.
std::string FolderRemovedAfterTheRun()
{
    const char* folder = std::getenv(kRemovedAfterTheRun);
    struct stat state{};
    if (folder == nullptr || folder[0] != '/' || lstat(folder, &state) != 0 || !S_ISDIR(state.st_mode) ||
        state.st_uid != geteuid())
        return {};
    return folder;
}

// The signals the keeper takes: the ending ones, which it passes on, a child's end and a job's
// continuing (its shell moved it).
constexpr int kTakenSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGCONT};

sigset_t KeeperSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kTakenSignals)
        sigaddset(&set, signal);
    return set;
}

// The signals caught while the keeper waits (they are blocked at every other moment, so the
// handler and the keeper never meet): a ring the handler fills and the keeper empties.
constexpr unsigned kCaughtRoom = 64;
siginfo_t g_Caught[kCaughtRoom];
volatile sig_atomic_t g_CaughtCount = 0;

extern "C" void CatchSignal(int, siginfo_t* info, void*)
{
    const sig_atomic_t at = g_CaughtCount;
    if (at < static_cast<sig_atomic_t>(kCaughtRoom)) {
        g_Caught[at] = *info;
        g_CaughtCount = at + 1;
    }
}

struct SKeeper {
    pid_t program = 0;
    int link = -1;
    bool linked = true;
    int terminal = -1;       // the controlling terminal, watched for its hang-up
    bool foreground = false; // the job was in the terminal's foreground when last seen
    CRunRecord record;
    SHeldLock lock;
    std::string logs;
    std::vector<std::string> temporary;
    std::optional<SNote> ending;
    Steady::duration grace = kDefaultGrace;
    bool programEnded = false;
};

// The process list shows the keeper by a name of its own: a list of what runs the program (pgrep
// -f benchcmd, a kill of all of it) must not take it for a second copy of the program.
void ShowAsTheKeeper()
{
    prctl(PR_SET_NAME, kKeeperName);
    // The arguments' area as the system gives it (the stat line's fields 48 and 49).
    char text[2048] = {};
    const int file = open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    const ssize_t got = file >= 0 ? read(file, text, sizeof text - 1) : -1;
    if (file >= 0)
        close(file);
    const char* field = got > 0 ? std::strrchr(text, ')') : nullptr;
    unsigned long area[2] = {};
    // Field 3 follows the first space after the name.
    for (int index = 3; field != nullptr && index <= 49; ++index) {
        field = std::strchr(field + 1, ' ');
        if (field != nullptr && index >= 48)
            std::from_chars(field + 1, text + got, area[index - 48]);
    }
    if (area[0] == 0 || area[1] <= area[0])
        return;
    char* const arguments = reinterpret_cast<char*>(area[0]);
    const std::size_t length = area[1] - area[0];
    std::memset(arguments, 0, length);
    std::memcpy(arguments, kKeeperName, std::min(length - 1, sizeof kKeeperName - 1));
}

// Only what the keeper needs: the link, its signals, its record, the terminal it watches and
// standard error for its line.
void KeepOnly(SKeeper& keeper)
{
    const int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nothing >= 0) {
        dup2(nothing, STDIN_FILENO);
        dup2(nothing, STDOUT_FILENO);
        if (nothing > STDERR_FILENO)
            close(nothing);
    }
    keeper.terminal = open("/dev/tty", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const int kept[] = {keeper.link, keeper.terminal, keeper.record.File()};
    int from = STDERR_FILENO + 1;
    for (int fd : std::vector<int>(std::begin(kept), std::end(kept)))
        if (fd >= 0)
            from = std::max(from, fd + 1);
    for (int fd = STDERR_FILENO + 1; fd < from; ++fd)
        if (std::find(std::begin(kept), std::end(kept), fd) == std::end(kept))
            close(fd);
    close_range(static_cast<unsigned>(from), ~0U, 0);
}

void LookWhereTheJobIs(SKeeper& keeper)
{
    if (keeper.terminal >= 0)
        keeper.foreground = tcgetpgrp(keeper.terminal) == getpgrp();
}

void Keep(SKeeper& keeper, EHeld what, std::string path, bool hold, int handle)
{
    switch (what) {
    case EHeld::Lock:
        if (!hold && path != keeper.lock.path)
            break;
        if (keeper.lock.file >= 0)
            close(keeper.lock.file);
        keeper.lock = hold ? SHeldLock{std::move(path), handle, keeper.program} : SHeldLock{};
        return;
    case EHeld::RunLogs:
        if (hold || keeper.logs == path)
            keeper.logs = hold ? std::move(path) : std::string();
        break;
    case EHeld::TemporaryFolder:
        std::erase(keeper.temporary, path);
        if (hold)
            keeper.temporary.push_back(std::move(path));
        break;
    }
    if (handle >= 0)
        close(handle);
}

// A signal a process sent the keeper goes to the program, with its sender: the program takes it as
// one with the copy it got itself where the signal went to the whole job. One the terminal sent
// (Ctrl-C, a hang-up) reached the program too, as it reaches the job's every process.
void PassOn(const SKeeper& keeper, const siginfo_t& info)
{
    if (info.si_code == SI_KERNEL || info.si_pid == keeper.program)
        return;
    sigval sender{};
    sender.sival_int = static_cast<int>(info.si_pid);
    sigqueue(keeper.program, info.si_signo, sender);
}

// Reaps the children that have ended (handed to the keeper as their parents went), the program
// apart: it is reaped last, after what it left has been cleared.
void ReapEnded(SKeeper& keeper)
{
    for (;;) {
        siginfo_t ended{};
        if (waitid(P_ALL, 0, &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid == 0)
            return;
        if (ended.si_pid == keeper.program) {
            keeper.programEnded = true;
            return;
        }
        waitpid(ended.si_pid, nullptr, WNOHANG);
    }
}

void TakeSignal(SKeeper& keeper, const siginfo_t& info)
{
    switch (info.si_signo) {
    case SIGCHLD:
        ReapEnded(keeper);
        break;
    case SIGCONT:
        // Moved by its shell (fg, bg).
        LookWhereTheJobIs(keeper);
        break;
    default:
        PassOn(keeper, info);
    }
}

// The signals caught while the keeper waited, in their order, then those that came since.
void TakeCaughtSignals(SKeeper& keeper)
{
    for (sig_atomic_t at = 0; at < g_CaughtCount; ++at)
        TakeSignal(keeper, g_Caught[at]);
    g_CaughtCount = 0;
    const sigset_t set = KeeperSignals();
    const timespec now{0, 0};
    for (siginfo_t info{}; sigtimedwait(&set, &info, &now) > 0;)
        TakeSignal(keeper, info);
}

void TakeNotes(SKeeper& keeper)
{
    keeper.linked = ReadNotes(keeper.link, [&keeper](const SNote& note, std::string path, int handle) {
        switch (note.note) {
        case ENote::Hold:
        case ENote::Release:
            Keep(keeper, static_cast<EHeld>(note.what), std::move(path), note.note == ENote::Hold, handle);
            return;
        case ENote::Ending:
            keeper.ending = note;
            break;
        case ENote::Grace:
            keeper.grace = std::chrono::milliseconds(note.graceMs);
            break;
        case ENote::Sync: {
            // What the keeper was sent with it has been passed on before it answers.
            TakeCaughtSignals(keeper);
            sigval number{};
            number.sival_int = note.number;
            sigqueue(keeper.program, AnswerSignal(), number);
            break;
        }
        }
        if (handle >= 0)
            close(handle);
    });
}

// The terminal hung up. A job in its foreground is hung up with it: by the kernel or by its shell,
// or by nobody where the terminal's own process is no shell (make, run in a terminal of its own),
// which the hang-up alone reaches.
void TakeTheHangUp(SKeeper& keeper)
{
    close(keeper.terminal);
    keeper.terminal = -1;
    if (!keeper.foreground)
        return;
    sigval sender{};
    sigqueue(keeper.program, SIGHUP, sender);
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

// How the program ended, as its parent's wait gives it.
struct SEnded {
    bool signalled = false;
    int number = 0; // its exit code, or the signal that ended it
};

// How the program ended, where that was not its own end of a run; empty for its own end, and for a
// broken pipe: output a reader cut short (| head) is no kill.
std::string HowItEnded(const SKeeper& keeper, const SEnded& ended)
{
    const bool running = !keeper.logs.empty();
    if (keeper.ending) {
        const SNote& ending = *keeper.ending;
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
    if (ended.signalled && ended.number == SIGPIPE && !running)
        return {};
    if (ended.signalled)
        return (IsCrash(ended.number) ? "The program crashed (" : "The program was killed by a signal (") +
               SignalName(ended.number) + ")" + (running ? " before its run's report." : ".");
    if (!running)
        return {};
    return "The program ended with " + std::to_string(ended.number) + " before its run's report.";
}

// Says `text` on standard error, unless that waits longer than a moment.
void Say(const std::string& text)
{
    pollfd room{STDERR_FILENO, POLLOUT, 0};
    if (text.empty() || poll(&room, 1, kSayPatienceMs) <= 0 || (room.revents & POLLOUT) == 0)
        return;
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
}

[[noreturn]] void Finish(SKeeper& keeper)
{
    // What the program said as it ended is on the link before its end is seen.
    if (keeper.linked)
        TakeNotes(keeper);
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(keeper.program), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    const SEnded ended{info.si_code != CLD_EXITED, info.si_status};
    EndChildren(keeper.program, keeper.grace);
    const SRemoval removal = RemovePatiently(keeper.temporary, keeper.lock, keeper.logs);
    keeper.record.Remove();
    std::string text;
    if (const std::string how = HowItEnded(keeper, ended); !how.empty())
        text += how + "\n";
    if (!keeper.logs.empty() && (removal.logsExist || !removal.finished))
        text += "The test logs of this run are kept in: " + keeper.logs + "\n";
    if (!removal.finished)
        text += "Not all the program left could be removed: the disk did not answer within " +
                Seconds(std::chrono::milliseconds(kRemovalPatience).count()) + ".\n";
    Say(text);
    // Reaped last: until here the lock's owner is a process that has not been reaped.
    while (waitpid(keeper.program, nullptr, 0) < 0 && errno == EINTR) {
    }
    _exit(ended.signalled ? 128 + ended.number : ended.number);
}

[[noreturn]] void Serve(SKeeper& keeper)
{
    ShowAsTheKeeper();
    std::signal(SIGPIPE, SIG_IGN);
    KeepOnly(keeper);
    LookWhereTheJobIs(keeper);
    // Caught only while it waits, where a thread that waits for them shows (as the program's signal
    // thread does) that what came before has been passed on.
    struct sigaction catching{};
    catching.sa_sigaction = CatchSignal;
    catching.sa_flags = SA_SIGINFO | SA_RESTART;
    sigfillset(&catching.sa_mask);
    for (int signal : kTakenSignals) {
        // A hang-up ignored from the start (nohup) stays ignored.
        struct sigaction current{};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            sigaction(signal, &catching, nullptr);
    }
    sigset_t waiting;
    pthread_sigmask(SIG_SETMASK, nullptr, &waiting);
    for (int signal : kTakenSignals)
        sigdelset(&waiting, signal);
    for (;;) {
        pollfd watched[2] = {{keeper.linked ? keeper.link : -1, POLLIN, 0}, {keeper.terminal, 0, 0}};
        if (ppoll(watched, 2, nullptr, &waiting) < 0 && errno != EINTR)
            Finish(keeper);
        // Signals first: a Sync is answered only once what came with it has been passed on.
        TakeCaughtSignals(keeper);
        if (watched[0].revents != 0)
            TakeNotes(keeper);
        if (watched[1].revents != 0)
            TakeTheHangUp(keeper);
        if (keeper.programEnded)
            Finish(keeper);
    }
}

} // namespace

int AnswerSignal()
{
    return SIGRTMIN;
}

SProgram Start()
{
    // What dead runs left is cleared before this one holds anything.
    ClearWhatEndedRunsLeft();
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        std::fprintf(stderr, "The program's keeper could not be started: %s\n", std::strerror(errno));
        return {};
    }
    SKeeper keeper;
    // Opened before the fork: the record is held while either of the two runs.
    keeper.record.Open();
    const std::string removedAfterTheRun = FolderRemovedAfterTheRun();
    if (!removedAfterTheRun.empty())
        NoteInRecord(keeper.record.File(), ERecorded::TemporaryFolder, true, removedAfterTheRun);
    const bool reaper = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
    const pid_t parent = getpid();
    const pid_t program = reaper ? fork() : -1;
    if (program == 0) {
        close(pair[0]);
        // Its parent killed, the program stops as on a hang-up.
        prctl(PR_SET_PDEATHSIG, SIGHUP);
        if (getppid() != parent)
            kill(getpid(), SIGHUP);
        // The keeper's alone: the tools the program starts do not remove it again.
        unsetenv(kRemovedAfterTheRun);
        NoteInRecord(keeper.record.File(), ERecorded::Program, true, std::to_string(getpid()));
        return {pair[1], parent, keeper.record.File()};
    }
    if (program < 0) {
        std::fprintf(stderr, "The program's keeper could not be started: %s\n", std::strerror(errno));
        if (reaper)
            prctl(PR_SET_CHILD_SUBREAPER, 0);
        keeper.record.Remove();
        close(pair[0]);
        close(pair[1]);
        return {};
    }
    close(pair[1]);
    keeper.program = program;
    keeper.link = pair[0];
    if (!removedAfterTheRun.empty())
        Keep(keeper, EHeld::TemporaryFolder, removedAfterTheRun, true, -1);
    Serve(keeper);
}

} // namespace program_end::keeper
