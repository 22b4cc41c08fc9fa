#include "groundwork/SignalExit.h"

#include "groundwork/ProcessTree.h"
#include "internal/HandlerSafeRemoval.h"

#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace signal_exit
{

namespace
{

constexpr std::size_t kFiles = 2;
// How long a reader that found its terminal gone waits for the signal thread, at most.
constexpr std::chrono::seconds kTerminalGoneWait{10};

// A child the program waits on, with what it had started when a stop was passed on to it.
struct SChild {
    pid_t pid = 0;
    std::vector<SProcess> atTheStop;
};

struct SRemembered {
    std::mutex lock;
    std::array<std::string, kFiles> paths;
    std::vector<std::string> temporaryFolders;
    std::vector<SChild> children;
};

SRemembered& Remembered()
{
    // Never destroyed: the static objects of other libraries (the simulated bench's) forget their
    // folders as they go, whichever goes first.
    static SRemembered* const remembered = new SRemembered;
    return *remembered;
}

std::string& PathOf(SRemembered& remembered, EFile file)
{
    return remembered.paths[static_cast<std::size_t>(file)];
}

struct SStop {
    std::mutex lock; // held while the handler runs, so it is not replaced under it
    std::function<void(int)> onStop;
    std::atomic<int> signal{0};
    std::condition_variable taken; // a stop request has been handled, or the thread ends
    bool settled = false;          // how the program ends is settled; under the lock
    int settledSignals = 0;        // the signals taken since, a terminal's second hang-up aside; under the lock
    bool ending = false;           // the signal thread is to end; under the lock
};

SStop& Stop()
{
    static SStop stop;
    return stop;
}

// Whether the signal thread takes hang-ups.
std::atomic<bool>& HangUpsTaken()
{
    static std::atomic<bool> taken{false};
    return taken;
}

enum class EAnswer { Taken, EndAtOnce, EndAfterReport, ThreadEnds };

enum class ESettled { Nothing, First, Ends };

// Once how the program ends is settled: a hang-up after a stop or a first signal is the same
// terminal's second and counts for nothing; the first signal is counted and changes nothing (it is
// the stop's `First` while none came before); a second ends the program at once.
ESettled SettledAnswer(int signal, int stopSignal, int& counted) noexcept
{
    if (signal == SIGHUP && stopSignal != 0)
        return ESettled::Nothing;
    if (++counted > 1)
        return ESettled::Ends;
    return stopSignal == 0 ? ESettled::First : ESettled::Nothing;
}

// The first signal: handed to the front end's stop handler, if one is asked for, and then seen.
void TakeFirst(SStop& stop, int signal)
{
    // The handler first: what waits for the signal (a prompt) goes on once it is seen, and the
    // run's end would then refuse the abort the handler asks for.
    if (stop.onStop)
        stop.onStop(signal);
    stop.signal = signal;
    stop.taken.notify_all();
}

EAnswer Answer(int signal)
{
    SStop& stop = Stop();
    std::lock_guard guard(stop.lock);
    if (stop.ending)
        return EAnswer::ThreadEnds;
    // A terminal that goes away hangs up its shell, which hangs up its jobs, and then the kernel
    // hangs up the jobs again: once the program is asked to stop, a hang-up asks nothing new.
    const bool hangUpOfAStop = signal == SIGHUP && stop.signal.load() != 0;
    if (stop.settled) {
        // The first changes nothing of the end but closes what waits for a key; a second, while
        // the program still runs (a clean-up that hangs), ends it.
        switch (SettledAnswer(signal, stop.signal.load(), stop.settledSignals)) {
        case ESettled::Ends:
            return EAnswer::EndAfterReport;
        case ESettled::First:
            TakeFirst(stop, signal);
            break;
        case ESettled::Nothing:
            break;
        }
        return EAnswer::Taken;
    }
    // The first signal is a request to stop where a front end asks for one.
    if (stop.signal.load() == 0 && stop.onStop) {
        TakeFirst(stop, signal);
        return EAnswer::Taken;
    }
    return hangUpOfAStop ? EAnswer::Taken : EAnswer::EndAtOnce;
}

void SetSettled(bool settled)
{
    SStop& stop = Stop();
    std::lock_guard guard(stop.lock);
    stop.settled = settled;
    stop.settledSignals = 0;
}

SChildSignals& StartSignals()
{
    static SChildSignals start;
    return start;
}

// Kept before the first thread changes anything: what the program's children are to begin with.
void KeepStartSignals()
{
    SChildSignals& start = StartSignals();
    if (start.given)
        return;
    pthread_sigmask(SIG_SETMASK, nullptr, &start.mask);
    sigfillset(&start.defaults);
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction current{};
        const bool ignored = sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
        if (ignored && signal != SIGINT && signal != SIGTERM)
            sigdelset(&start.defaults, signal);
    }
    start.given = true;
}

// Kills the child with all it started, also what it had started at a stop and has outlived it.
void KillTree(const SChild& child)
{
    std::vector<SProcess> roots = child.atTheStop;
    // Not reaped before it is forgotten: its pid alone names it.
    roots.emplace_back().pid = child.pid;
    KillProcessTrees(roots);
}

// Kills the children the program waits on: the program ends at once, and nothing it started may
// outlive it.
void EndChildren()
{
    SRemembered& remembered = Remembered();
    std::lock_guard guard(remembered.lock);
    for (const SChild& child : remembered.children)
        KillTree(child);
}

// The one SignalThread whose thread runs, for an end by exit().
SignalThread*& LiveThread()
{
    static SignalThread* live = nullptr;
    return live;
}

// Runs `step`, whatever it throws: the steps of an end at once each go on without the last.
template <class Step>
void WithoutThrowing(Step&& step) noexcept
{
    try {
        step();
    } catch (...) {
    }
}

// Straight to the file: the run may hold the streams' and the logger's locks.
void SayStraight(const std::string& text)
{
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
}

std::string EndedAfterItsReport(int signal)
{
    return std::string("The program was ended after its report, by a second signal (") + strsignal(signal) +
           "); the report stays as written.\n";
}

[[noreturn]] void EndAtOnce(int signal, bool afterReport, const std::function<void()>& beforeExit)
{
    if (beforeExit)
        WithoutThrowing(beforeExit);
    if (afterReport)
        WithoutThrowing([signal] { SayStraight(EndedAfterItsReport(signal)); });
    WithoutThrowing(EndChildren);
    WithoutThrowing(RemoveRemembered);
    _exit(128 + signal);
}

// From the signal thread's end to the process's last instruction (the static objects go, a lab
// library's among them, whose device may not answer), the thread's count is kept by a handler on
// the thread that ended it, with the rule of a settled end. Only what is safe in a handler: it
// counts, writes a line made beforehand, removes what the program still held as the thread ended
// (the bench's folders, which static objects hold) and has not forgotten since, and ends the
// process.
constexpr std::size_t kHeldPaths = 8; // the run's two and the bench's folders
struct SAfterTheThread {
    std::atomic<int> counted{0};
    std::atomic<int> stopSignal{0};
    std::array<std::array<char, 160>, NSIG> lines{};
    std::array<std::size_t, NSIG> lengths{};
    // Written under the remembered paths' lock before the handler is set; `held` cleared as each
    // is forgotten.
    std::array<std::array<char, PATH_MAX>, kHeldPaths> paths{};
    std::array<std::atomic<bool>, kHeldPaths> held{};
};

// Trivially destroyed: it outlives every static object.
constinit SAfterTheThread g_AfterTheThread;

// A signal the ending thread took in place of its own wake-up, for the handler; 0 when none.
std::atomic<int> g_TakenAsTheThreadEnded{0};

void TakeAfterTheThread(int signal)
{
    SAfterTheThread& after = g_AfterTheThread;
    int counted = after.counted.load();
    const ESettled answer = SettledAnswer(signal, after.stopSignal.load(), counted);
    after.counted = counted;
    if (answer == ESettled::First)
        after.stopSignal = signal;
    if (answer != ESettled::Ends)
        return;
    [[maybe_unused]] const ssize_t written =
        write(STDERR_FILENO, after.lines[signal].data(), after.lengths[signal]);
    for (std::size_t at = 0; at < kHeldPaths; ++at)
        if (after.held[at].load())
            RemoveInHandler(after.paths[at].data());
    _exit(128 + signal);
}

// What the program holds now, for the handler: the run's temporary folder, the bench's folders,
// then the lock, as an end at once removes them.
void HoldForTheHandler()
{
    SAfterTheThread& after = g_AfterTheThread;
    SRemembered& remembered = Remembered();
    std::lock_guard guard(remembered.lock);
    std::vector<std::string> paths{PathOf(remembered, EFile::TempFolder)};
    paths.insert(paths.end(), remembered.temporaryFolders.begin(), remembered.temporaryFolders.end());
    paths.push_back(PathOf(remembered, EFile::LockFile));
    std::size_t slot = 0;
    for (std::atomic<bool>& held : after.held)
        held = false;
    for (const std::string& path : paths) {
        if (path.empty() || path.size() >= PATH_MAX || slot == kHeldPaths)
            continue;
        path.copy(after.paths[slot].data(), path.size());
        after.paths[slot][path.size()] = '\0';
        after.held[slot++] = true;
    }
}

// `path` forgotten: the handler leaves it. Under the remembered paths' lock.
void ReleaseForTheHandler(const std::string& path)
{
    SAfterTheThread& after = g_AfterTheThread;
    for (std::size_t at = 0; at < kHeldPaths; ++at)
        if (after.held[at].load() && path == after.paths[at].data())
            after.held[at] = false;
}

// Hands the signals of `set` over from the thread that has ended to the handler, in the calling
// thread. A line says that the program was ended after its report where its end was settled.
void HandOver(const sigset_t& set)
{
    SStop& stop = Stop();
    SAfterTheThread& after = g_AfterTheThread;
    bool settled = false;
    {
        std::lock_guard guard(stop.lock);
        settled = stop.settled;
        after.counted = settled ? stop.settledSignals : 0;
        after.stopSignal = stop.signal.load();
    }
    // In a destructor: without memory for the copy, the handler removes nothing.
    WithoutThrowing(HoldForTheHandler);
    struct sigaction taking{};
    taking.sa_handler = TakeAfterTheThread;
    taking.sa_mask = set;
    taking.sa_flags = SA_RESTART;
    for (int signal = 1; signal < NSIG; ++signal) {
        if (sigismember(&set, signal) != 1)
            continue;
        after.lengths[signal] = 0;
        if (settled)
            WithoutThrowing([&after, signal] {
                after.lengths[signal] =
                    EndedAfterItsReport(signal).copy(after.lines[signal].data(), after.lines[signal].size());
            });
        sigaction(signal, &taking, nullptr);
    }
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    if (const int taken = g_TakenAsTheThreadEnded.exchange(0); taken != 0)
        raise(taken);
}

// The signals of `wanted` the thread takes: a hang-up ignored from the start (nohup) is left
// ignored; another that was ignored gets its default meaning, which the thread gives it.
sigset_t TakenSignals(std::initializer_list<int> wanted)
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : wanted) {
        struct sigaction current{};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
            if (signal == SIGHUP)
                continue;
            std::signal(signal, SIG_DFL);
        }
        // An ended thread's handler is this thread's no more.
        if (current.sa_handler == TakeAfterTheThread)
            std::signal(signal, SIG_DFL);
        sigaddset(&set, signal);
    }
    return set;
}

} // namespace

SignalThread::SignalThread(std::initializer_list<int> endingSignals, std::function<void()> beforeExit)
{
    KeepStartSignals();
    const sigset_t set = TakenSignals(endingSignals);
    for (int signal : endingSignals)
        if (sigismember(&set, signal) == 1)
            m_Wake = signal;
    if (m_Wake == 0)
        return;
    m_Taken = set;
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    HangUpsTaken() = sigismember(&set, SIGHUP) == 1;
    LiveThread() = this;
    m_Thread = std::thread([set, beforeExit = std::move(beforeExit)] {
        for (;;) {
            siginfo_t info{};
            const int signal = sigwaitinfo(&set, &info);
            if (signal <= 0)
                continue;
            EAnswer answer = EAnswer::EndAtOnce;
            // Nothing may leave this thread (that would end the program by abort, leaving every
            // file): a stop handler that fails ends the program as a second signal would.
            WithoutThrowing([&] { answer = Answer(signal); });
            if (answer == EAnswer::ThreadEnds) {
                // Another's signal (a terminal's, another process's) in place of the thread's own
                // wake-up is the handler's to count.
                if (info.si_pid != getpid())
                    g_TakenAsTheThreadEnded = signal;
                return;
            }
            if (answer != EAnswer::Taken)
                EndAtOnce(signal, answer == EAnswer::EndAfterReport, beforeExit);
        }
    });
}

SignalThread::~SignalThread()
{
    End();
}

void SignalThread::EndTheLiveOne()
{
    if (SignalThread* live = LiveThread())
        live->End();
}

void SignalThread::End()
{
    if (!m_Thread.joinable())
        return;
    LiveThread() = nullptr;
    HangUpsTaken() = false;
    {
        SStop& stop = Stop();
        std::lock_guard guard(stop.lock);
        stop.ending = true;
        stop.taken.notify_all();
    }
    // Whatever signal the thread takes next ends it; the one sent here goes with it.
    pthread_kill(m_Thread.native_handle(), m_Wake);
    m_Thread.join();
    HandOver(m_Taken);
}

void RunBegins()
{
    SetSettled(false);
}

void EndIsSettled()
{
    SetSettled(true);
}

bool TerminalGone(EHangUp hangUp)
{
    if (!HangUpsTaken().load())
        return false;
    if (hangUp == EHangUp::DoesNotCome)
        kill(getpid(), SIGHUP);
    // Until the signal thread has taken it, as a stop (whose handler holds the lock while it runs)
    // or as an end at once, or is ending. A wait for another thread: real time, whatever the
    // bench's clock.
    SStop& stop = Stop();
    std::unique_lock lock(stop.lock);
    return stop.taken.wait_for(lock, kTerminalGoneWait,
                               [&stop] { return stop.signal.load() != 0 || stop.ending; });
}

StopOnFirstSignal::StopOnFirstSignal(std::function<void(int)> onStop)
{
    SStop& stop = Stop();
    std::lock_guard guard(stop.lock);
    stop.onStop = std::move(onStop);
}

StopOnFirstSignal::~StopOnFirstSignal()
{
    SStop& stop = Stop();
    std::lock_guard guard(stop.lock);
    stop.onStop = nullptr;
}

int StopSignal()
{
    return Stop().signal.load();
}

SChildSignals ChildSignals()
{
    return StartSignals();
}

void TakeChildSignals(const SChildSignals& given)
{
    if (!given.given)
        return;
    struct sigaction byDefault{};
    byDefault.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        if (sigismember(&given.defaults, signal) == 1)
            sigaction(signal, &byDefault, nullptr);
    sigprocmask(SIG_SETMASK, &given.mask, nullptr);
}

pid_t StartChild(const std::function<pid_t()>& start)
{
    SRemembered& remembered = Remembered();
    // Started under the lock: an end at once either finds the child or comes before it.
    std::lock_guard guard(remembered.lock);
    const pid_t child = start();
    if (child > 0)
        remembered.children.emplace_back().pid = child;
    return child;
}

void ChildStopped(pid_t child, std::vector<SProcess> tree)
{
    SRemembered& remembered = Remembered();
    std::lock_guard guard(remembered.lock);
    for (SChild& known : remembered.children)
        if (known.pid == child)
            known.atTheStop = std::move(tree);
}

void KillChild(pid_t child)
{
    SRemembered& remembered = Remembered();
    std::lock_guard guard(remembered.lock);
    for (const SChild& known : remembered.children)
        if (known.pid == child)
            KillTree(known);
}

void ChildEnded(pid_t child)
{
    SRemembered& remembered = Remembered();
    std::lock_guard guard(remembered.lock);
    std::erase_if(remembered.children, [child](const SChild& known) { return known.pid == child; });
}

void Remember(EFile file, const std::string& path)
{
    SRemembered& remembered = Remembered();
    std::lock_guard guard(remembered.lock);
    PathOf(remembered, file) = path;
}

void Forget(EFile file, const std::string& path)
{
    SRemembered& remembered = Remembered();
    std::lock_guard guard(remembered.lock);
    if (PathOf(remembered, file) == path) {
        PathOf(remembered, file).clear();
        ReleaseForTheHandler(path);
    }
}

void RememberTemporaryFolder(const std::string& path)
{
    SRemembered& remembered = Remembered();
    std::lock_guard guard(remembered.lock);
    remembered.temporaryFolders.push_back(path);
}

void ForgetTemporaryFolder(const std::string& path)
{
    SRemembered& remembered = Remembered();
    std::lock_guard guard(remembered.lock);
    std::erase(remembered.temporaryFolders, path);
    ReleaseForTheHandler(path);
}

void RemoveRemembered()
{
    namespace fs = std::filesystem;
    std::array<std::string, kFiles> paths;
    std::vector<std::string> temporaryFolders;
    {
        SRemembered& remembered = Remembered();
        std::lock_guard guard(remembered.lock);
        paths.swap(remembered.paths);
        temporaryFolders.swap(remembered.temporaryFolders);
    }
    std::error_code ignored;
    // What still works in them (a block writer, the bench's analyzer) may add a file while they
    // go: a second pass takes it.
    const auto removeFolder = [&ignored](const std::string& folder) {
        for (int pass = 0; pass < 2 && fs::exists(folder, ignored); ++pass)
            fs::remove_all(folder, ignored);
    };
    if (const std::string& temp = paths[static_cast<std::size_t>(EFile::TempFolder)]; !temp.empty()) {
        removeFolder(temp);
        // The run folder was made for this run alone: without a report, what the run put there
        // before it (the VIF's copy) would only look like one.
        const fs::path runFolder = fs::path(temp).parent_path();
        std::error_code listing;
        bool reported = false;
        for (fs::directory_iterator entry(runFolder, listing), end; !listing && !reported && entry != end;
             entry.increment(listing))
            reported = entry->path().extension() == ".html";
        // One that cannot be listed whole may hold a report.
        if (!reported && !listing)
            fs::remove_all(runFolder, ignored);
    }
    for (const std::string& folder : temporaryFolders)
        removeFolder(folder);
    if (const std::string& lock = paths[static_cast<std::size_t>(EFile::LockFile)]; !lock.empty())
        fs::remove(lock, ignored);
}

} // namespace signal_exit
