#include "groundwork/ProgramEnd.h"

#include "groundwork/ChildSignals.h"
#include "groundwork/Clock.h"
#include "internal/RunKeeper.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace program_end
{

namespace
{

using Steady = std::chrono::steady_clock;
using keeper::EEnding;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::chrono::seconds kStopGrace{5};
constexpr std::chrono::seconds kLeastGrace{1};
// How long a reader that found its terminal gone waits for the signal thread, at most.
constexpr std::chrono::seconds kTerminalGoneWait{10};
// How long an end at once waits for a tool being started to be held, at most.
constexpr std::chrono::seconds kToolStartPatience{1};

enum class EPhase {
    Starting, // no run yet: a first signal with no stop asked for ends the program at once
    Running,  // a run's stop is the run's to finish
    Settled,  // after a run, once the window has closed, after main
};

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
    int counted = 0;            // the signals since the start or the end was last settled
    // Outside a run: from when the grace counts, and the signal the program is ended with after it.
    std::optional<Steady::time_point> graceFrom;
    int graceSignal = 0;
    Steady::duration grace = kStopGrace; // as the program's clock gave it when last asked
    bool hangUpsTaken = false;
    int link = -1; // to the keeper
    std::timed_mutex startingTool;
    bool begun = false;
};

SEnd& End()
{
    static SEnd* const end = new SEnd;
    return *end;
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
    if (phase == EPhase::Running) {
        end.graceFrom.reset();
        return;
    }
    if (phase != EPhase::Settled)
        return;
    // Counted anew; a run a signal stopped has ended, and the grace counts from its end.
    end.counted = 0;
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
    // A tool being started is held first, so that the keeper ends it too.
    const bool starting = end.startingTool.try_lock_for(kToolStartPatience);
    if (end.atOnce)
        WithoutThrowing(end.atOnce);
    keeper::SNote note;
    note.note = keeper::ENote::Ending;
    note.what = static_cast<std::uint8_t>(how);
    note.afterReport = end.phase == EPhase::Settled && end.reported ? 1 : 0;
    note.number = signal;
    note.graceMs = std::chrono::duration_cast<std::chrono::milliseconds>(end.grace).count();
    keeper::Send(end.link, note);
    if (starting)
        end.startingTool.unlock();
    _exit(128 + signal);
}

// The one rule: see ProgramEnd.h.
void Take(SEnd& end, int signal) noexcept
{
    std::lock_guard guard(end.lock);
    if (end.counted > 0 && signal == SIGHUP)
        return;
    if (++end.counted > 1)
        EndAtOnce(end, signal, EEnding::SecondSignal);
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
        int signal = 0;
        if (!look) {
            signal = sigwaitinfo(&set, nullptr);
        } else {
            const auto left = std::max(std::chrono::nanoseconds::zero(),
                                       std::chrono::duration_cast<std::chrono::nanoseconds>(*look));
            const timespec timeout{static_cast<time_t>(left.count() / 1000000000),
                                   static_cast<long>(left.count() % 1000000000)};
            signal = sigtimedwait(&set, nullptr, &timeout);
        }
        if (signal > 0)
            Take(end, signal);
    }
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
    end.link = keeper::Start();
    const sigset_t set = TakenSignals();
    end.hangUpsTaken = sigismember(&set, SIGHUP) == 1;
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    try {
        std::thread([&end, set] { TakeSignals(end, set); }).detach();
    } catch (const std::system_error&) {
        // Without it the signals keep their default meaning: they end the program, and the keeper
        // clears what it held.
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    }
}

ProgramEnd::~ProgramEnd()
{
    EndIsSettled();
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
    keeper::SNote note;
    note.note = keeper::ENote::Hold;
    note.what = static_cast<std::uint8_t>(what);
    keeper::Send(End().link, note, path);
}

void Release(EHeld what, const std::string& path)
{
    keeper::SNote note;
    note.note = keeper::ENote::Release;
    note.what = static_cast<std::uint8_t>(what);
    keeper::Send(End().link, note, path);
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

pid_t StartTool(const std::function<pid_t()>& start)
{
    SEnd& end = End();
    // Started and held under the lock: an end at once comes before the start or after the hold.
    std::lock_guard guard(end.startingTool);
    const pid_t tool = start();
    if (tool <= 0 || end.link < 0)
        return tool;
    // Taken before the program can reap it: the handle names the tool and its group for good.
    const int handle = static_cast<int>(syscall(SYS_pidfd_open, tool, 0));
    if (handle < 0)
        return tool;
    keeper::SNote note;
    note.note = keeper::ENote::Tool;
    note.number = tool;
    keeper::Send(end.link, note, {}, handle);
    close(handle);
    return tool;
}

} // namespace program_end
