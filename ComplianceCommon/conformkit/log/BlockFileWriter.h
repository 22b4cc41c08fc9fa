#pragma once
// Writes the block files of a run on a thread of its own, in the order the logs hand over their
// text, so that a function call never waits for the file system. Creating and filling two small
// files per call costs more than the call itself. Files below the writer's folder are opened
// through one handle on it, by name, instead of looking the whole path up each time.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

class CBlockFileWriter
{
public:
    // Memory the queued and the in-progress pieces may hold before a hand-over waits for the thread:
    // a run's logs hand over text faster than files are made, and what waits is held in memory.
    static constexpr std::size_t kMaxQueuedBytes = 4 * 1024 * 1024;
    // A busy run hands over many small pieces: the thread is woken for every kWakeJobs of them and
    // otherwise looks for work at this interval, until it has been idle that long.
    static constexpr std::size_t kWakeJobs = 32;
    static constexpr auto kPollInterval = std::chrono::milliseconds(50);

    // Told, on the writer's thread, of every failure as Failure() words it.
    using FailureListener = std::function<void(std::string const& failure)>;

    // folder: where the block files go; empty for none.
    explicit CBlockFileWriter(std::string folder = {}, FailureListener onFailure = {});
    // Finishes every queued write.
    ~CBlockFileWriter();
    CBlockFileWriter(CBlockFileWriter const&) = delete;
    CBlockFileWriter& operator=(CBlockFileWriter const&) = delete;

    // The name of path relative to folder when it lies directly in it; empty otherwise.
    static std::string_view NameInFolder(std::string_view path, std::string_view folder);

    // Queues text for the end of the file at path (created when missing, existing content kept);
    // closeAfter closes the file after it. Returns the ticket to wait for.
    std::uint64_t Append(std::string const& path, std::shared_ptr<std::string const> text, bool closeAfter);
    // Waits until every write queued up to ticket is done.
    void Wait(std::uint64_t ticket);
    // Waits until every write queued so far is done.
    void Finish();
    // The first failure met while writing path, with the system's reason; empty when none.
    std::string Failure(std::string const& path) const;
    // Throws that failure as the stream failure it was, its reason as the error code.
    [[noreturn]] void ThrowFailure(std::string const& path) const;
    bool AnyFailure() const { return m_AnyFailure; }
    // Drops the queued writes (their files are about to be deleted) and waits for the one in progress.
    void Cancel();

private:
    struct SJob {
        // Relative to the folder when inFolder, else the whole path.
        std::string name;
        bool inFolder;
        std::shared_ptr<std::string const> text;
        bool closeAfter;
        // What the job holds in memory, its text's whole buffer included.
        std::size_t held;
    };

    void Run();
    void Perform(SJob const& job);
    bool WriteAll(std::string_view text);
    void CloseOpenFile();
    bool WaitForJobs(std::unique_lock<std::mutex>& lock);
    // What failed, and errno as the system call left it.
    void Failed(std::string const& path, std::string message, int error);
    SJob MakeJob(std::string const& path, std::shared_ptr<std::string const> text, bool closeAfter) const;
    std::string PathOf(SJob const& job) const;
    static std::size_t HeldBy(std::deque<SJob> const& jobs);

    mutable std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::deque<SJob> m_Jobs;
    // Held by the queued jobs and the batch the thread is writing.
    std::size_t m_QueuedBytes = 0;
    std::uint64_t m_Queued = 0;
    std::uint64_t m_Done = 0;
    bool m_Busy = false;
    bool m_Sleeping = false;
    bool m_Stop = false;
    struct SFailure {
        std::string message;
        int error;
    };
    std::map<std::string, SFailure> m_Failures;
    FailureListener const m_OnFailure;
    std::atomic<bool> m_AnyFailure{false};
    std::string const m_Folder;
    int m_Directory = -1;
    // Used by the thread only: the file it has open.
    int m_File = -1;
    std::string m_OpenName;
    bool m_OpenInFolder = false;
    std::thread m_Thread;
};
