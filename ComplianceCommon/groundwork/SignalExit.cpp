#include "groundwork/SignalExit.h"

#include <array>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace signal_exit
{

namespace
{

constexpr std::size_t kFiles = 2;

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
        while (sigwait(&set, &signal) != 0) {
        }
        if (beforeExit)
            beforeExit();
        RemoveRemembered();
        _exit(128 + signal);
    }).detach();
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
