#pragma once
// Stand-ins for a disk that goes wrong under a run: one that fills up, and one that stops
// answering (a hung network folder), with the patience that ends a wait the code under test
// should have ended itself.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include <csignal>
#include <sys/resource.h>

namespace benchtest {

// A disk that fills up: no file of this process grows past `bytes` while it lives. The write
// that would fails with EFBIG ("File too large"); SIGXFSZ is ignored meanwhile, so that it does
// not end the process.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(FileSizeLimit const&) = delete;
    FileSizeLimit& operator=(FileSizeLimit const&) = delete;

private:
    rlimit m_Before{};
    struct sigaction m_BeforeAction {};
};

// Calls `onExpiry` once `length` of real time has passed, unless it goes first.
class Patience
{
public:
    Patience(std::chrono::seconds length, std::function<void()> onExpiry);
    ~Patience();
    Patience(Patience const&) = delete;
    Patience& operator=(Patience const&) = delete;

    // True once it ran out: something waited that long.
    bool Expired() const;

private:
    mutable std::mutex m_Lock;
    std::condition_variable m_Changed;
    bool m_Ending = false;
    bool m_Expired = false;
    std::thread m_Thread;
};

// Lets every writer through the pipe at `path` (or reached through the handle `/proc/self/fd/N`)
// for the rest of the process: a reader takes whatever comes.
void LetWritersThrough(std::filesystem::path const& path);

// A file whose disk does not answer: a pipe nobody reads stands at its path, so that opening it
// for writing waits. It lets writers through when told, when the object goes, or at the latest
// once its patience has run out. Its path may have been removed meanwhile.
class StuckFile
{
public:
    explicit StuckFile(std::filesystem::path path, std::chrono::seconds patience = std::chrono::seconds(60));
    ~StuckFile();
    StuckFile(StuckFile const&) = delete;
    StuckFile& operator=(StuckFile const&) = delete;

    std::filesystem::path const& Path() const { return m_Path; }
    void Release();
    bool OutOfPatience() const { return m_Patience.Expired(); }

private:
    std::filesystem::path m_Path;
    // The pipe itself, reached also after its path has gone.
    int m_Pipe = -1;
    std::once_flag m_Released;
    Patience m_Patience;
};

// Lets writers through every pipe below `folder` once its patience has run out (pipes that code
// under test makes stand for a disk that does not answer).
class PipeRescue
{
public:
    explicit PipeRescue(std::filesystem::path folder, std::chrono::seconds patience = std::chrono::seconds(60));
    bool Used() const { return m_Patience.Expired(); }

private:
    Patience m_Patience;
};

} // namespace benchtest
