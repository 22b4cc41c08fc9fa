#include "groundwork/SignalExit.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace signal_exit
{

namespace
{

constexpr std::size_t kFiles = 2;
// How long a reader that found its terminal gone waits for the signal thread, at most.
constexpr std::chrono::seconds kTerminalGoneWait{10};

struct SRemembered {
    std::mutex lock;
    std::array<std::string, kFiles> paths;
};

SRemembered& Remembered()
{
    static SRemembered remembered;
    return remembered;
}

std::string& PathOf(SRemembered& remembered, EFile file)
{
    return remembered.paths[static_cast<std::size_t>(file)];
}

struct SStop {
    std::mutex lock; // held while the handler runs, so it is not replaced under it
    std::function<void(int)> onStop;
    std::atomic<int> signal{0};
    std::condition_variable taken; // a stop request has been handled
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

// True when `signal` is the first one and a front end takes it as a request to stop.
bool TakenAsStop(int signal)
{
    SStop& stop = Stop();
    std::lock_guard guard(stop.lock);
    if (!stop.onStop || stop.signal.load() != 0)
        return false;
    stop.signal = signal;
    stop.onStop(signal);
    stop.taken.notify_all();
    return true;
}

// A terminal that goes away hangs up its shell, which hangs up its jobs, and then the kernel hangs
// up the jobs again: once the program is asked to stop, a hang-up asks nothing new.
bool IsHangUpOfAStop(int signal)
{
    return signal == SIGHUP && Stop().signal.load() != 0;
}

} // namespace

void Install(std::initializer_list<int> endingSignals, std::function<void()> beforeExit)
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : endingSignals)
        sigaddset(&set, signal);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set, beforeExit = std::move(beforeExit)] {
        int signal = 0;
        while (sigwait(&set, &signal) != 0 || TakenAsStop(signal) || IsHangUpOfAStop(signal)) {
        }
        if (beforeExit)
            beforeExit();
        RemoveRemembered();
        _exit(128 + signal);
    }).detach();
    HangUpsTaken() = sigismember(&set, SIGHUP) == 1;
}

void TerminalGone()
{
    if (!HangUpsTaken().load())
        return;
    kill(getpid(), SIGHUP);
    // Until the signal thread has taken it, as a stop (whose handler holds the lock while it runs)
    // or as an end at once. A wait for another thread: real time, whatever the bench's clock.
    SStop& stop = Stop();
    std::unique_lock lock(stop.lock);
    stop.taken.wait_for(lock, kTerminalGoneWait, [&stop] { return stop.signal.load() != 0; });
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
    if (PathOf(remembered, file) == path)
        PathOf(remembered, file).clear();
}

void RemoveRemembered()
{
    namespace fs = std::filesystem;
    std::array<std::string, kFiles> paths;
    {
        SRemembered& remembered = Remembered();
        std::lock_guard guard(remembered.lock);
        paths.swap(remembered.paths);
    }
    std::error_code ignored;
    if (const std::string& temp = paths[static_cast<std::size_t>(EFile::TempFolder)]; !temp.empty()) {
        // A block writer may still add a file while the folder goes: a second pass takes it.
        for (int pass = 0; pass < 2 && fs::exists(temp, ignored); ++pass)
            fs::remove_all(temp, ignored);
        // The run folder was made for this run alone: without a report, what the run put there
        // before it (the VIF's copy) would only look like one.
        const fs::path runFolder = fs::path(temp).parent_path();
        bool reported = false;
        for (const auto& entry : fs::directory_iterator(runFolder, ignored))
            reported = reported || entry.path().extension() == ".html";
        if (!reported)
            fs::remove_all(runFolder, ignored);
    }
    if (const std::string& lock = paths[static_cast<std::size_t>(EFile::LockFile)]; !lock.empty())
        fs::remove(lock, ignored);
}

} // namespace signal_exit
