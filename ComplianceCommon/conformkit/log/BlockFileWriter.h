#pragma once
// Writes the block files of a run on a thread of its own, in the order the logs hand over their
// text, so that a function call never waits for the file system. Creating and filling two small
// files per call costs more than the call itself. Files below the writer's folder are opened
// through one handle on it, by name, instead of looking the whole path up each time.
// A disk that stops answering (a hung network folder) can hold the thread in a system call that
// never returns: a second thread watches it, takes it for stalled once a system call of its has
// not returned for a while, and then every wait on the writer ends. Only time in which the
// process ran counts: a stopped process (Ctrl-Z, a debugger), a suspended machine or a paused
// virtual machine is no disk that does not answer.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

// How the writer is watched. The times are real time whatever clock a bench runs on: the disk is real.
struct SDiskWatch {
    // A system call of the writer (an open, a write of a piece, a close) that has not returned
    // after this long: the disk does not answer. A slow disk that keeps answering is never given up.
    std::chrono::steady_clock::duration stallTime = std::chrono::seconds(60);
    // Once stopAsked holds, counted from the stop: a stop waits this long, not the whole stall time,
    // for a disk that has kept pace. One whose calls have taken longer (and returned) may take four
    // times its slowest, up to the stall time: a slow disk that keeps taking the run's bytes is not
    // given up after a stop either.
    std::chrono::steady_clock::duration stallTimeWhenStopping = WhenStopping(stallTime);
    // What a stop leaves of a stall time: a quarter, long enough for a network folder that pauses
    // for seconds, short enough that a dead disk does not hold an aborted run for long.
    static constexpr std::chrono::steady_clock::duration WhenStopping(std::chrono::steady_clock::duration stallTime)
    {
        return stallTime / 4;
    }
    // Whether the run was asked to stop; asked from the watching thread, holding none of the writer's locks.
    std::function<bool()> stopAsked;
    // Told, on the watching thread, of the file not finished and for how long, once the writer is
    // taken for stalled and before its failure is told.
    std::function<void(std::string const& path, std::chrono::steady_clock::duration stalled)> onStall;
};

class CBlockFileWriter
{
public:
    // Memory the queued and the in-progress pieces may hold before a writing thread waits for room
    // (WaitForRoom): a run's logs hand over text faster than files are made, and what waits is held in memory.
    static constexpr std::size_t kMaxQueuedBytes = 4 * 1024 * 1024;
    // A busy run hands over many small pieces: the thread is woken for every kWakeJobs of them and
    // otherwise looks for work at this interval, until it has been idle that long.
    static constexpr std::size_t kWakeJobs = 32;
    static constexpr auto kPollInterval = std::chrono::milliseconds(50);
    // The most one write call is handed: each piece that reaches the disk is progress.
    static constexpr std::size_t kWritePiece = 64 * 1024;

    // Told, on the writer's threads, of every failure as Failure() words it.
    using FailureListener = std::function<void(std::string const& failure)>;

    // folder: where the block files go; empty for none.
    explicit CBlockFileWriter(std::string folder = {}, FailureListener onFailure = {}, SDiskWatch watch = {});
    // Finishes every queued write, unless the writer stalls first: a stalled thread is left to
    // its system call, and its listeners are told nothing more.
    ~CBlockFileWriter();
    CBlockFileWriter(CBlockFileWriter const&) = delete;
    CBlockFileWriter& operator=(CBlockFileWriter const&) = delete;

    // The name of path relative to folder when it lies directly in it; empty otherwise.
    static std::string_view NameInFolder(std::string_view path, std::string_view folder);

    // Queues text for the end of the file at path (created when missing, existing content kept);
    // closeAfter closes the file after it. Never waits. Returns the ticket to wait for; 0 once the
    // writer has stalled, when the text is dropped (it would never be written).
    std::uint64_t Append(std::string const& path, std::shared_ptr<std::string const> text, bool closeAfter);
    // Waits while the queued pieces hold kMaxQueuedBytes or more, until the writer has caught up
    // or stalled. Call it holding no lock: whoever else logs must not wait for the disk. On a
    // writer's own threads (a listener that logs) it returns at once.
    void WaitForRoom();
    // Waits until every write queued up to ticket is done; false when the writer stalled first.
    bool Wait(std::uint64_t ticket);
    // Waits until every write queued so far is done; false when the writer stalled first.
    bool Finish();
    // The first failure met while writing path, with the system's reason; empty when none.
    std::string Failure(std::string const& path) const;
    // The failure of the file the writer stalled on; empty while it has not stalled.
    std::string StallFailure() const;
    // Throws the failure of path (else the stall) as the stream failure it was, its reason as the error code.
    [[noreturn]] void ThrowFailure(std::string const& path) const;
    bool AnyFailure() const;
    // Drops the queued writes (their files are about to be deleted) and waits for the one in
    // progress, unless the writer stalls first.
    void Cancel();

private:
    // What the threads share; a stalled thread keeps it alive after the writer has gone.
    struct SState;
    std::shared_ptr<SState> m_State;
    std::thread m_Thread;
    std::thread m_Watch;
};
