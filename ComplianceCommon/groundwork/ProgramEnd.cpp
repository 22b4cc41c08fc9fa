#include "groundwork/ProgramEnd.h"

#include "groundwork/ChildSignals.h"
#include "groundwork/Clock.h"
#include "internal/KeeperLink.h"
#include "internal/RunKeeper.h"
#include "internal/RunRecord.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace program_end
{

namespace
{

using Steady = std::chrono::steady_clock;
using keeper::EEnding;
using keeper::ENote;
using keeper::SNote;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::chrono::seconds kStopGrace{5};
constexpr std::chrono::seconds kLeastGrace{1};
// How long a reader that found its terminal gone waits for the signal thread, at most.
constexpr std::chrono::seconds kTerminalGoneWait{10};
// How long the notes a stopped keeper could not take yet are offered to it as the program ends.
constexpr std::chrono::seconds kLastNotesPatience{1};
// How many signals that wait together are taken as one moment.
constexpr std::size_t kLongestBatch = 16;

enum class EPhase {
    Starting, // no run yet: a first signal with no stop asked for ends the program at once
    Running,  // a run's stop is the run's to finish
    Settled,  // after a run, once the window has closed, after main
};

// A signal a process sent the program itself, of which the keeper may pass on a copy of its own:
// until the keeper has answered the Sync sent for it, that copy is this one.
struct SSentDirectly {
    int signal = 0;
    pid_t sender = 0;
    int sync = 0;
};

// A signal the keeper passed on, of which the program may get a copy of its own from the same
// sender a moment later: `timeout` signals the keeper, then the whole job.
struct SPassedOn {
    int signal = 0;
    pid_t sender = 0;
    Steady::time_point when; // when it was passed on: set by the one place that makes one
};
// How long after a signal passed on the same sender's copy to the job is the same signal.
constexpr std::chrono::seconds kSentTogether{1};

// What decides the end. Never destroyed: the signal thread lives to the process's last instruction,
// while the static objects go.
struct SEnd {
    std::mutex lock; // held while a stop handler runs, so it is not replaced under it
    std::condition_variable taken;
    std::function<bool(int)> onStop;
    int stoppedRun = 0; // the signal that stopped a run
    std::function<void()> atOnce;
    EPhase phase = EPhase::Starting;
    bool reported = false; // the last run wrote its report
    std::atomic<int> signal{0}; // the first, which asked the program to stop
    int counted = 0;            // the signals taken
    int requests = 0;           // of them, those that were no hang-up
    // Outside a run: from when the grace counts, and the signal the program is ended with after it.
    std::optional<Steady::time_point> graceFrom;
    int graceSignal = 0;
    Steady::duration grace = kStopGrace; // as the program's clock gave it when last asked
    bool hangUpsTaken = false;
    keeper::CLinkSender link;
    pid_t keeper = 0;
    int record = -1; // the run's record, for what it holds should the two be killed
    // The signal thread's own.
    std::vector<SSentDirectly> sentDirectly;
    std::vector<SPassedOn> passedOn;
    int syncs = 0;
    bool begun = false;
};

SEnd& End()
{
    static SEnd* const end = new SEnd;
    return *end;
}

std::int64_t Milliseconds(Steady::duration length)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(length).count();
}

void SendGrace(SEnd& end)
{
    SNote note;
    note.note = ENote::Grace;
    note.graceMs = Milliseconds(end.grace);
    end.link.Send(note);
}

// Under the lock: the grace counts from `signal` on, unless it counts already.
void StartGrace(SEnd& end, int signal)
{
    if (end.graceFrom || end.phase == EPhase::Running)
        return;
    end.graceFrom = Steady::now();
    end.graceSignal = signal;
}

// Under the lock. The clock's grace is taken here, while the clock is sure to be there.
void SetPhase(SEnd& end, EPhase phase)
{
    end.phase = phase;
    end.grace = StopGrace();
    SendGrace(end);
    if (phase == EPhase::Running) {
        end.graceFrom.reset();
        return;
    }
    if (phase != EPhase::Settled)
        return;
    // A signal that stopped nothing (a run's verdict showed) is counted anew from here; after a
    // run a signal stopped, the next ends the program at once, and the grace counts from its end.
    if (end.stoppedRun == 0) {
        end.counted = 0;
        end.requests = 0;
    }
    if (const int stop = end.signal.load(); stop != 0)
        StartGrace(end, stop);
}

// How often the signal thread looks whether a run a signal stopped has ended.
constexpr std::chrono::milliseconds kRunEndLook{100};

// How long the signal thread may wait for the next signal: until the grace runs out, for ever
// before a first signal. While a run a signal stopped may take its time, it looks again a moment
// later, for the grace that counts from the run's end.
std::optional<Steady::duration> NextLook(const SEnd& end)
{
    if (end.graceFrom)
        return *end.graceFrom + end.grace - Steady::now();
    if (end.signal.load() != 0)
        return kRunEndLook;
    return std::nullopt;
}

template <class Step>
void WithoutThrowing(Step&& step) noexcept
{
    try {
        step();
    } catch (...) {
    }
}

[[noreturn]] void EndAtOnce(SEnd& end, int signal, EEnding how) noexcept
{
    if (end.atOnce)
        WithoutThrowing(end.atOnce);
    SNote note;
    note.note = ENote::Ending;
    note.what = static_cast<std::uint8_t>(how);
    note.afterReport = end.phase == EPhase::Settled && end.reported ? 1 : 0;
    note.number = signal;
    note.graceMs = Milliseconds(end.grace);
    end.link.SendAtOnce(note);
    _exit(128 + signal);
}

// The one rule: see ProgramEnd.h.
void Take(SEnd& end, int signal) noexcept
{
    std::lock_guard guard(end.lock);
    const bool hangUp = signal == SIGHUP;
    if (hangUp && end.counted > 0)
        return;
    ++end.counted;
    if (!hangUp && ++end.requests > 1)
        EndAtOnce(end, signal, EEnding::SecondSignal);
    // A request after a hang-up (a shell's SIGTERM to its stopped job as its terminal closes) is one
    // stop with it.
    if (end.counted > 1)
        return;
    StartGrace(end, signal);
    // A stop asked for before the end was settled has been asked.
    if (end.signal.load() != 0)
        return;
    // With no stop asked for, only a settled end is left alone.
    if (!end.onStop && end.phase != EPhase::Settled)
        EndAtOnce(end, signal, EEnding::FirstSignal);
    // The handler first: what waits for the signal (a prompt) goes on once it is seen, and the
    // run's end would then refuse the abort the handler asks for. A handler that fails ends the
    // program as a second signal would.
    if (end.onStop) {
        try {
            if (end.onStop(signal))
                end.stoppedRun = signal;
        } catch (...) {
            EndAtOnce(end, signal, EEnding::FirstSignal);
        }
    }
    end.signal = signal;
    end.taken.notify_all();
}

// Whether the signal the keeper passed on was this one the program took itself, or the copy of it
// the program got itself is the one the keeper passed on: the same signal sent to the keeper and to
// the whole job (a kill of the job, a service manager's, timeout's) is one.
bool SentBoth(SEnd& end, int signal, pid_t sender, bool passedOn)
{
    if (sender == 0)
        return false;
    if (passedOn)
        return std::any_of(end.sentDirectly.begin(), end.sentDirectly.end(), [&](const SSentDirectly& sent) {
            return sent.signal == signal && sent.sender == sender;
        });
    const Steady::time_point now = Steady::now();
    std::erase_if(end.passedOn, [now](const SPassedOn& sent) { return now - sent.when > kSentTogether; });
    return std::any_of(end.passedOn.begin(), end.passedOn.end(),
                       [&](const SPassedOn& sent) { return sent.signal == signal && sent.sender == sender; });
}

// A signal as it came: from the keeper, which passes on what a process sent it (with its sender)
// and answers the program's Sync notes; or sent to the program itself.
void Receive(SEnd& end, const siginfo_t& info) noexcept
{
    const int signal = info.si_signo;
    const bool fromKeeper = end.keeper != 0 && info.si_code == SI_QUEUE && info.si_pid == end.keeper;
    if (signal == keeper::AnswerSignal()) {
        if (fromKeeper)
            std::erase_if(end.sentDirectly, [&info](const SSentDirectly& sent) { return sent.sync <= info.si_value.sival_int; });
        return;
    }
    try {
        if (fromKeeper) {
            const pid_t sender = info.si_value.sival_int;
            if (SentBoth(end, signal, sender, true))
                return;
            end.passedOn.push_back({signal, sender, Steady::now()});
        } else if (end.keeper != 0 && (info.si_code == SI_USER || info.si_code == SI_QUEUE) && info.si_pid != getpid()) {
            if (SentBoth(end, signal, info.si_pid, false))
                return;
            end.sentDirectly.push_back({signal, info.si_pid, ++end.syncs});
            SNote note;
            note.note = ENote::Sync;
            note.number = end.syncs;
            end.link.Send(note);
        }
    } catch (...) {
        // Out of memory for the records: the signal is taken as it is.
    }
    Take(end, signal);
}

// The signals of kEndingSignals the thread takes: a hang-up ignored from the start (nohup) is left
// ignored; another that was ignored gets its default meaning, which the thread gives it.
sigset_t TakenSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kEndingSignals) {
        struct sigaction current{};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
            if (signal == SIGHUP)
                continue;
            std::signal(signal, SIG_DFL);
        }
        sigaddset(&set, signal);
    }
    return set;
}

// Takes the signals that wait together as one moment: signals a terminal sends together (Ctrl-C
// and its hang-up, a shell's SIGHUP and SIGTERM to its stopped job) are one stop, whatever their
// order; the hang-up, taken last, asks nothing new.
void TakeSignals(SEnd& end, const sigset_t& set)
{
    for (;;) {
        std::optional<Steady::duration> look;
        {
            std::lock_guard guard(end.lock);
            look = NextLook(end);
            if (end.graceFrom && *look <= Steady::duration::zero())
                EndAtOnce(end, end.graceSignal, EEnding::Grace);
        }
        siginfo_t batch[kLongestBatch] = {};
        int signal = 0;
        if (!look) {
            signal = sigwaitinfo(&set, &batch[0]);
        } else {
            const auto left = std::max(std::chrono::nanoseconds::zero(),
                                       std::chrono::duration_cast<std::chrono::nanoseconds>(*look));
            const timespec timeout{static_cast<time_t>(left.count() / 1000000000),
                                   static_cast<long>(left.count() % 1000000000)};
            signal = sigtimedwait(&set, &batch[0], &timeout);
        }
        if (signal <= 0)
            continue;
        std::size_t taken = 1;
        const timespec now{0, 0};
        while (taken < kLongestBatch && sigtimedwait(&set, &batch[taken], &now) > 0)
            ++taken;
        std::stable_partition(batch, batch + taken, [](const siginfo_t& info) { return info.si_signo != SIGHUP; });
        for (std::size_t at = 0; at < taken; ++at)
            Receive(end, batch[at]);
    }
}

// An open file of this process on `path` (the lock a QLockFile holds keeps one), as a handle of
// its own; -1 when there is none.
int OpenFileOf(const std::string& path)
{
    struct stat named{};
    if (stat(path.c_str(), &named) != 0)
        return -1;
    DIR* open = opendir("/proc/self/fd");
    if (open == nullptr)
        return -1;
    int handle = -1;
    while (const dirent* entry = readdir(open)) {
        const int fd = std::atoi(entry->d_name);
        struct stat state{};
        if (entry->d_name[0] == '.' || fd == dirfd(open) || fstat(fd, &state) != 0)
            continue;
        if (state.st_dev == named.st_dev && state.st_ino == named.st_ino && S_ISREG(state.st_mode)) {
            handle = fcntl(fd, F_DUPFD_CLOEXEC, 0);
            break;
        }
    }
    closedir(open);
    return handle;
}

// What the record keeps of a hold: what a run that no longer runs left is cleared by the next start.
void Record(EHeld what, bool held, const std::string& path) noexcept
{
    if (what == EHeld::Lock)
        keeper::NoteInRecord(End().record, keeper::ERecorded::Lock, held, path);
    else if (what == EHeld::TemporaryFolder)
        keeper::NoteInRecord(End().record, keeper::ERecorded::TemporaryFolder, held, path);
}

} // namespace

ProgramEnd::ProgramEnd(std::function<void()> atOnce)
{
    SEnd& end = End();
    if (end.begun)
        return;
    end.begun = true;
    KeepStartSignals();
    end.atOnce = std::move(atOnce);
    sigset_t set = TakenSignals();
    end.hangUpsTaken = sigismember(&set, SIGHUP) == 1;
    sigaddset(&set, keeper::AnswerSignal());
    // Blocked before the fork, the keeper's too: none is lost between the fork and the takers.
    sigset_t forked = set;
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGCONT})
        sigaddset(&forked, signal);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &forked, &before);
    const keeper::SProgram program = keeper::Start();
    end.link.Open(program.link);
    end.keeper = program.keeper;
    end.record = program.record;
    // The program's own from here: the ending signals for its signal thread, the rest as before.
    sigset_t mask = before;
    for (int signal = 1; signal < NSIG; ++signal)
        if (sigismember(&set, signal) == 1)
            sigaddset(&mask, signal);
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    end.grace = StopGrace();
    SendGrace(end);
    try {
        std::thread([&end, set] { TakeSignals(end, set); }).detach();
    } catch (const std::system_error&) {
        // Without it the signals keep their default meaning: they end the program, and the keeper
        // clears what it held.
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
}

ProgramEnd::~ProgramEnd()
{
    EndIsSettled();
    // What waits for a keeper that was stopped a while goes before the program ends.
    End().link.FlushWithin(kLastNotesPatience);
}

void RunBegins()
{
    SEnd& end = End();
    std::lock_guard guard(end.lock);
    end.reported = false;
    SetPhase(end, EPhase::Running);
}

void RunEnded(bool reported)
{
    SEnd& end = End();
    std::lock_guard guard(end.lock);
    end.reported = reported;
    SetPhase(end, EPhase::Settled);
}

void EndIsSettled()
{
    SEnd& end = End();
    std::lock_guard guard(end.lock);
    SetPhase(end, EPhase::Settled);
}

StopOnFirstSignal::StopOnFirstSignal(std::function<bool(int)> onStop)
{
    SEnd& end = End();
    std::lock_guard guard(end.lock);
    end.onStop = std::move(onStop);
}

StopOnFirstSignal::~StopOnFirstSignal()
{
    SEnd& end = End();
    std::lock_guard guard(end.lock);
    end.onStop = nullptr;
}

int StopSignal()
{
    return End().signal.load();
}

int ExitCode(int ownCode)
{
    SEnd& end = End();
    std::lock_guard guard(end.lock);
    return end.stoppedRun != 0 ? 128 + end.stoppedRun : ownCode;
}

Steady::duration StopGrace()
{
    return std::max<Steady::duration>(Clock::Source().real_length(kStopGrace), kLeastGrace);
}

bool TerminalGone(EHangUp hangUp)
{
    SEnd& end = End();
    if (!end.hangUpsTaken)
        return false;
    if (hangUp == EHangUp::DoesNotCome)
        kill(getpid(), SIGHUP);
    // Until the signal thread has taken a signal (a stop's handler holds the lock while it runs).
    // A wait for another thread: real time, whatever the bench's clock.
    std::unique_lock lock(end.lock);
    return end.taken.wait_for(lock, kTerminalGoneWait, [&end] { return end.signal.load() != 0; });
}

void Hold(EHeld what, const std::string& path)
{
    Record(what, true, path);
    SNote note;
    note.note = ENote::Hold;
    note.what = static_cast<std::uint8_t>(what);
    // The lock's open file goes with it: the keeper holds the lock on it once the program has gone.
    End().link.Send(note, path, what == EHeld::Lock && End().link.IsOpen() ? OpenFileOf(path) : -1);
}

void Release(EHeld what, const std::string& path)
{
    Record(what, false, path);
    SNote note;
    note.note = ENote::Release;
    note.what = static_cast<std::uint8_t>(what);
    End().link.Send(note, path);
}

void WriteWithoutWaiting(int fd, std::string_view text) noexcept
{
    struct stat kind{};
    if (fstat(fd, &kind) != 0 || !(S_ISCHR(kind.st_mode) || S_ISFIFO(kind.st_mode)))
        return;
    // A description of its own, that does not wait: the program's is shared with its shell.
    char path[40];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    const int own = open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (own < 0)
        return;
    [[maybe_unused]] const ssize_t written = write(own, text.data(), text.size());
    close(own);
}

} // namespace program_end
