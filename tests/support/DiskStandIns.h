#pragma once
// Stand-ins for a disk that goes wrong under a run: one that fills up, and one that stops
// answering (a hung network folder).
#include <chrono>
#include <condition_variable>
#include <filesystem>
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

// A file whose disk does not answer: a pipe nobody reads stands at its path, so that opening it
// for writing waits. It is released (a reader opens it) when told, when the object goes, or at
// the latest `patience` after it was made, so that a wait the code under test should have ended
// ends all the same. Released or not, the path may have been removed meanwhile.
class StuckFile
{
public:
    explicit StuckFile(std::filesystem::path path, std::chrono::seconds patience = std::chrono::seconds(60));
    ~StuckFile();
    StuckFile(StuckFile const&) = delete;
    StuckFile& operator=(StuckFile const&) = delete;

    std::filesystem::path const& Path() const { return m_Path; }
    void Release();
    // True when it had to be released for its patience: something waited for it that long.
    bool OutOfPatience() const;

private:
    std::filesystem::path m_Path;
    // The pipe itself, reached also after its path has gone.
    int m_Pipe = -1;
    mutable std::mutex m_Lock;
    std::condition_variable m_Changed;
    bool m_Released = false;
    bool m_OutOfPatience = false;
    bool m_Ending = false;
    std::thread m_Patience;
};

} // namespace benchtest
