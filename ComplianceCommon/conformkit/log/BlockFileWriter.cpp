#include "conformkit/log/BlockFileWriter.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <ios>
#include <map>
#include <mutex>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "groundwork/Clock.h"

namespace {

// The reason of a file the writer stalled on.
class DiskErrorCategory : public std::error_category
{
public:
    char const* name() const noexcept override { return "disk"; }
    std::string message(int) const override { return "the disk does not answer"; }
};

std::error_code DiskDoesNotAnswer()
{
    static DiskErrorCategory const category;
    return {1, category};
}

std::system_error Reason(std::string const& message, std::error_code error) { return std::system_error(error, message); }

// The watch looks at the writer in steps of at most this (a stop asked for is seen within one),
// and at most a quarter of the time it allows, so that a pause is told from a step.
constexpr auto kWatchStep = std::chrono::milliseconds(100);
// A step that ended this much later than asked, or half the time allowed when that is less, was a
// pause of the whole process (stopped, the machine suspended, a virtual machine paused): nothing
// ran, the writer as little as the watch, and the count starts again.
constexpr auto kPauseLateness = std::chrono::seconds(1);
// From a stop on, a system call may take this many times the slowest the disk has answered (see
// SDiskWatch::stallTimeWhenStopping).
constexpr int kPaceMargin = 4;

Clock::time_point RealNow() { return Clock::RealTime().now(); }

// Set on a writer's own threads, whose listeners may log: they never wait for a writer's room.
thread_local bool tOnAWritersThread = false;

} // namespace

struct CBlockFileWriter::SState {
    struct SJob {
        // Relative to the folder when inFolder, else the whole path.
        std::string name;
        bool inFolder;
        std::shared_ptr<std::string const> text;
        bool closeAfter;
        // What the job holds in memory, its text's whole buffer included.
        std::size_t held;
    };
    struct SFailure {
        std::string message;
        std::error_code error;
    };

    SState(std::string folderPath, FailureListener failureListener, SDiskWatch diskWatch)
        : onFailure(std::move(failureListener)), watch(std::move(diskWatch)), folder(std::move(folderPath)),
          directory(folder.empty() ? -1 : ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
    }
    ~SState()
    {
        if (file >= 0)
            ::close(file);
        if (directory >= 0)
            ::close(directory);
    }

    void Run();
    void Watch();
    void Perform(SJob const& job);
    bool WriteAll(std::string_view text);
    // Closes the handle; false, with errno, when the close failed.
    bool Closed(int handle);
    void CloseOpenFile();
    bool WaitForJobs(std::unique_lock<std::mutex>& lock);
    bool Pending() const { return busy || !jobs.empty(); }
    // A system call of the writer's has returned: the disk answers.
    void Answered() { progress.fetch_add(1, std::memory_order_relaxed); }
    void DeclareStalled(std::unique_lock<std::mutex>& lock, Clock::duration unanswered);
    // What failed, and why.
    void Failed(std::string const& path, std::string message, std::error_code error);
    // Calls a listener unless the writer has gone.
    template <typename Call>
    void Tell(Call call)
    {
        std::lock_guard guard(listenerLock);
        if (!ownerGone)
            call();
    }
    SJob MakeJob(std::string const& path, std::shared_ptr<std::string const> text, bool closeAfter) const;
    std::string PathOf(SJob const& job) const { return job.inFolder ? folder + '/' + job.name : job.name; }
    static std::size_t HeldBy(std::deque<SJob> const& jobs);

    mutable std::mutex lock;
    // The writer's thread and those that wait for it.
    std::condition_variable changed;
    std::condition_variable watchChanged;
    std::deque<SJob> jobs;
    // Held by the queued jobs and the batch the thread is writing.
    std::size_t queuedBytes = 0;
    std::uint64_t queued = 0;
    std::uint64_t done = 0;
    bool busy = false;
    bool sleeping = false;
    bool stop = false;
    bool finished = false;
    bool watchIdle = false;
    // The job the thread is writing; it lies in the thread's batch.
    SJob const* performing = nullptr;
    // System calls of the thread's that have returned.
    std::atomic<std::uint64_t> progress{0};
    bool stalled = false;
    SFailure stall;
    std::map<std::string, SFailure> failures;
    std::atomic<bool> anyFailure{false};

    std::mutex listenerLock;
    bool ownerGone = false;
    FailureListener const onFailure;
    SDiskWatch const watch;

    std::string const folder;
    int const directory;
    // Used by the thread only: the file it has open.
    int file = -1;
    std::string openName;
    bool openInFolder = false;
};

CBlockFileWriter::CBlockFileWriter(std::string folder, FailureListener onFailure, SDiskWatch watch)
    : m_State(std::make_shared<SState>(std::move(folder), std::move(onFailure), std::move(watch))),
      m_Thread([state = m_State] { state->Run(); }), m_Watch([state = m_State] { state->Watch(); })
{
}

CBlockFileWriter::~CBlockFileWriter()
{
    SState& state = *m_State;
    bool finished = false;
    {
        std::unique_lock lock(state.lock);
        state.stop = true;
        state.changed.notify_all();
        state.watchChanged.notify_all();
        state.changed.wait(lock, [&state] { return state.finished || state.stalled; });
        finished = state.finished;
    }
    m_Watch.join();
    if (finished) {
        m_Thread.join();
        return;
    }
    {
        std::lock_guard guard(state.listenerLock);
        state.ownerGone = true;
    }
    m_Thread.detach();
}

std::string_view CBlockFileWriter::NameInFolder(std::string_view path, std::string_view folder)
{
    if (folder.empty() || path.size() <= folder.size() + 1 || !path.starts_with(folder) || path[folder.size()] != '/')
        return {};
    path.remove_prefix(folder.size() + 1);
    return path.find('/') == std::string_view::npos ? path : std::string_view();
}

// A file directly in the open folder is named relative to it.
CBlockFileWriter::SState::SJob CBlockFileWriter::SState::MakeJob(std::string const& path,
                                                                 std::shared_ptr<std::string const> text,
                                                                 bool closeAfter) const
{
    std::string_view const name = directory >= 0 ? NameInFolder(path, folder) : std::string_view();
    std::size_t const held = sizeof(SJob) + sizeof(std::string) + text->capacity() + (name.empty() ? path : name).size();
    if (name.empty())
        return {path, false, std::move(text), closeAfter, held};
    return {std::string(name), true, std::move(text), closeAfter, held};
}

std::size_t CBlockFileWriter::SState::HeldBy(std::deque<SJob> const& jobs)
{
    std::size_t held = 0;
    for (SJob const& job : jobs)
        held += job.held;
    return held;
}

std::uint64_t CBlockFileWriter::Append(std::string const& path, std::shared_ptr<std::string const> text,
                                       bool closeAfter)
{
    SState& state = *m_State;
    SState::SJob job = state.MakeJob(path, std::move(text), closeAfter);
    std::size_t const held = job.held;
    std::unique_lock lock(state.lock);
    if (state.stalled)
        return 0;
    state.jobs.push_back(std::move(job));
    state.queuedBytes += held;
    std::uint64_t const ticket = ++state.queued;
    bool const wake = state.sleeping || state.jobs.size() >= kWakeJobs || state.queuedBytes >= kMaxQueuedBytes;
    bool const watch = state.watchIdle;
    lock.unlock();
    if (wake)
        state.changed.notify_all();
    if (watch)
        state.watchChanged.notify_all();
    return ticket;
}

void CBlockFileWriter::WaitForRoom()
{
    if (tOnAWritersThread)
        return;
    SState& state = *m_State;
    std::unique_lock lock(state.lock);
    state.changed.wait(lock, [&state] { return state.queuedBytes < kMaxQueuedBytes || state.stalled; });
}

bool CBlockFileWriter::Wait(std::uint64_t ticket)
{
    SState& state = *m_State;
    std::unique_lock lock(state.lock);
    if (state.done >= ticket)
        return true;
    // Do not leave the thread to find the work at its next look.
    state.changed.notify_all();
    state.changed.wait(lock, [&state, ticket] { return state.done >= ticket || state.stalled; });
    return state.done >= ticket;
}

bool CBlockFileWriter::Finish()
{
    std::uint64_t queued = 0;
    {
        std::lock_guard lock(m_State->lock);
        queued = m_State->queued;
    }
    return Wait(queued);
}

std::string CBlockFileWriter::Failure(std::string const& path) const
{
    if (!m_State->anyFailure)
        return {};
    std::lock_guard lock(m_State->lock);
    auto found = m_State->failures.find(path);
    return found == m_State->failures.end() ? std::string()
                                            : Reason(found->second.message, found->second.error).what();
}

std::string CBlockFileWriter::StallFailure() const
{
    std::lock_guard lock(m_State->lock);
    return m_State->stalled ? Reason(m_State->stall.message, m_State->stall.error).what() : std::string();
}

bool CBlockFileWriter::AnyFailure() const { return m_State->anyFailure; }

void CBlockFileWriter::ThrowFailure(std::string const& path) const
{
    SState::SFailure failure{"Internal Error: no failure of temp file " + path, {}};
    {
        std::lock_guard lock(m_State->lock);
        if (auto found = m_State->failures.find(path); found != m_State->failures.end())
            failure = found->second;
        else if (m_State->stalled)
            failure = m_State->stall;
    }
    throw std::ios_base::failure(failure.message, failure.error);
}

void CBlockFileWriter::Cancel()
{
    SState& state = *m_State;
    std::unique_lock lock(state.lock);
    state.done += state.jobs.size();
    state.queuedBytes -= SState::HeldBy(state.jobs);
    state.jobs.clear();
    state.changed.notify_all();
    state.changed.wait(lock, [&state] { return !state.busy || state.stalled; });
}

// False when the thread is to stop and nothing is left to write.
bool CBlockFileWriter::SState::WaitForJobs(std::unique_lock<std::mutex>& guard)
{
    auto ready = [this] { return stop || !jobs.empty(); };
    if (!changed.wait_for(guard, kPollInterval, ready)) {
        sleeping = true;
        changed.wait(guard, ready);
        sleeping = false;
    }
    return !jobs.empty();
}

void CBlockFileWriter::SState::Run()
{
    tOnAWritersThread = true;
    std::deque<SJob> batch;
    std::unique_lock guard(lock);
    while (WaitForJobs(guard)) {
        batch.swap(jobs);
        busy = true;
        for (SJob const& job : batch) {
            // A stalled writer has been given up: what comes after its stall is not written.
            if (stalled)
                break;
            performing = &job;
            guard.unlock();
            Perform(job);
            guard.lock();
            performing = nullptr;
            ++done;
            queuedBytes -= job.held;
            changed.notify_all();
        }
        guard.unlock();
        batch.clear();
        guard.lock();
        busy = false;
        changed.notify_all();
    }
    guard.unlock();
    CloseOpenFile();
    guard.lock();
    finished = true;
    changed.notify_all();
    watchChanged.notify_all();
}

void CBlockFileWriter::SState::Watch()
{
    tOnAWritersThread = true;
    std::unique_lock guard(lock);
    // Run time the thread has spent in its job since a system call of its last returned (since
    // the stop, once one is asked for).
    Clock::duration counted{};
    // The longest a system call of the thread's took, as far as the watch saw, of those that returned.
    Clock::duration slowest{};
    std::uint64_t seen = progress;
    bool stopSeen = false;
    while (!finished) {
        // A thread ends only when its writer goes, also once it has nothing left to watch.
        if (stalled) {
            if (stop)
                return;
            watchChanged.wait(guard);
            continue;
        }
        if (!Pending()) {
            watchIdle = true;
            watchChanged.wait(guard);
            watchIdle = false;
            counted = {};
            continue;
        }
        bool stopping = false;
        if (watch.stopAsked) {
            guard.unlock();
            stopping = watch.stopAsked();
            guard.lock();
            if (!Pending())
                continue;
        }
        // Between jobs the thread waits for nothing but this process.
        if (performing == nullptr || progress != seen) {
            if (progress != seen)
                slowest = std::max(slowest, counted);
            seen = progress;
            counted = {};
        }
        if (stopping != stopSeen) {
            stopSeen = stopping;
            counted = {};
        }
        Clock::duration const limit =
            stopping ? std::min(watch.stallTime, std::max(watch.stallTimeWhenStopping, kPaceMargin * slowest)) : watch.stallTime;
        if (counted >= limit) {
            DeclareStalled(guard, limit);
            continue;
        }
        Clock::duration const step = std::min({Clock::duration(kWatchStep), limit / 4, limit - counted});
        Clock::duration const pause = std::min(Clock::duration(kPauseLateness), limit / 2);
        Clock::time_point const before = RealNow();
        watchChanged.wait_for(guard, Clock::RealTime().real_wait(step));
        Clock::duration const took = RealNow() - before;
        counted = took - step > pause ? Clock::duration{} : counted + took;
    }
}

// The listeners are told before any wait ends, so that whoever waited finds the failure recorded.
void CBlockFileWriter::SState::DeclareStalled(std::unique_lock<std::mutex>& guard, Clock::duration unanswered)
{
    std::string const path = performing != nullptr ? PathOf(*performing)
                             : !jobs.empty()        ? PathOf(jobs.front())
                                                    : folder;
    guard.unlock();
    if (watch.onStall)
        Tell([&] { watch.onStall(path, unanswered); });
    std::string message = "Internal Error: Couldn't write temp file " + path;
    Failed(path, message, DiskDoesNotAnswer());
    guard.lock();
    stalled = true;
    stall = {std::move(message), DiskDoesNotAnswer()};
    anyFailure = true;
    // Nothing queued will be written; its memory goes now.
    queuedBytes -= HeldBy(jobs);
    jobs.clear();
    changed.notify_all();
}

void CBlockFileWriter::SState::Perform(SJob const& job)
{
    if (file >= 0 && (openName != job.name || openInFolder != job.inFolder))
        CloseOpenFile();
    if (file < 0) {
        file = ::openat(job.inFolder ? directory : AT_FDCWD, job.name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC,
                        0666);
        Answered();
        if (file < 0) {
            int const error = errno;
            Failed(PathOf(job), "Internal Error: Couldn't open temp file " + PathOf(job) + " for writing",
                   std::error_code(error, std::system_category()));
            return;
        }
        openName = job.name;
        openInFolder = job.inFolder;
    }
    if (!WriteAll(*job.text)) {
        int const error = errno;
        Failed(PathOf(job), "Internal Error: Couldn't write string to temp file " + PathOf(job),
               std::error_code(error, std::system_category()));
    }
    if (job.closeAfter && !Closed(std::exchange(file, -1))) {
        int const error = errno;
        Failed(PathOf(job), "Internal error: unable to close temp file " + PathOf(job),
               std::error_code(error, std::system_category()));
    }
}

// In pieces: a slow disk that takes each piece in time is never taken for one that does not answer.
bool CBlockFileWriter::SState::WriteAll(std::string_view text)
{
    while (!text.empty()) {
        ssize_t count = ::write(file, text.data(), std::min(text.size(), kWritePiece));
        Answered();
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

bool CBlockFileWriter::SState::Closed(int handle)
{
    bool const closed = ::close(handle) == 0;
    int const error = errno;
    Answered();
    errno = error;
    return closed;
}

void CBlockFileWriter::SState::CloseOpenFile()
{
    if (file < 0 || Closed(std::exchange(file, -1)))
        return;
    int const error = errno;
    std::string const path = PathOf({openName, openInFolder, nullptr, false, 0});
    Failed(path, "Internal error: unable to close temp file " + path, std::error_code(error, std::system_category()));
}

void CBlockFileWriter::SState::Failed(std::string const& path, std::string message, std::error_code error)
{
    std::string const failure = Reason(message, error).what();
    bool first = false;
    {
        std::lock_guard guard(lock);
        first = failures.try_emplace(path, SFailure{std::move(message), error}).second;
        anyFailure = true;
    }
    if (first && onFailure)
        Tell([&] { onFailure(failure); });
}
