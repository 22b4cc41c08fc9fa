#include "conformkit/log/BlockFileWriter.h"

#include <cerrno>
#include <ios>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

CBlockFileWriter::CBlockFileWriter(std::string folder, FailureListener onFailure)
    : m_OnFailure(std::move(onFailure)), m_Folder(std::move(folder)),
      m_Directory(m_Folder.empty() ? -1 : ::open(m_Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
      m_Thread([this] { Run(); })
{
}

CBlockFileWriter::~CBlockFileWriter()
{
    {
        std::lock_guard lock(m_Lock);
        m_Stop = true;
    }
    m_Changed.notify_all();
    m_Thread.join();
    CloseOpenFile();
    if (m_Directory >= 0)
        ::close(m_Directory);
}

std::string_view CBlockFileWriter::NameInFolder(std::string_view path, std::string_view folder)
{
    if (folder.empty() || path.size() <= folder.size() + 1 || !path.starts_with(folder) || path[folder.size()] != '/')
        return {};
    path.remove_prefix(folder.size() + 1);
    return path.find('/') == std::string_view::npos ? path : std::string_view();
}

// A file directly in the open folder is named relative to it.
CBlockFileWriter::SJob CBlockFileWriter::MakeJob(std::string const& path, std::shared_ptr<std::string const> text,
                                                 bool closeAfter) const
{
    std::string_view const name = m_Directory >= 0 ? NameInFolder(path, m_Folder) : std::string_view();
    std::size_t const held = sizeof(SJob) + sizeof(std::string) + text->capacity() + (name.empty() ? path : name).size();
    if (name.empty())
        return {path, false, std::move(text), closeAfter, held};
    return {std::string(name), true, std::move(text), closeAfter, held};
}

std::size_t CBlockFileWriter::HeldBy(std::deque<SJob> const& jobs)
{
    std::size_t held = 0;
    for (SJob const& job : jobs)
        held += job.held;
    return held;
}

std::string CBlockFileWriter::PathOf(SJob const& job) const
{
    return job.inFolder ? m_Folder + '/' + job.name : job.name;
}

std::uint64_t CBlockFileWriter::Append(std::string const& path, std::shared_ptr<std::string const> text,
                                       bool closeAfter)
{
    SJob job = MakeJob(path, std::move(text), closeAfter);
    std::size_t const held = job.held;
    std::unique_lock lock(m_Lock);
    m_Changed.wait(lock, [this] { return m_QueuedBytes < kMaxQueuedBytes; });
    m_Jobs.push_back(std::move(job));
    m_QueuedBytes += held;
    std::uint64_t ticket = ++m_Queued;
    bool wake = m_Sleeping || m_Jobs.size() >= kWakeJobs || m_QueuedBytes >= kMaxQueuedBytes;
    lock.unlock();
    if (wake)
        m_Changed.notify_all();
    return ticket;
}

void CBlockFileWriter::Wait(std::uint64_t ticket)
{
    std::unique_lock lock(m_Lock);
    if (m_Done >= ticket)
        return;
    // Do not leave the thread to find the work at its next look.
    m_Changed.notify_all();
    m_Changed.wait(lock, [this, ticket] { return m_Done >= ticket; });
}

void CBlockFileWriter::Finish()
{
    std::uint64_t queued = 0;
    {
        std::lock_guard lock(m_Lock);
        queued = m_Queued;
    }
    Wait(queued);
}

namespace {

std::system_error Reason(std::string const& message, int error)
{
    return std::system_error(std::error_code(error, std::system_category()), message);
}

} // namespace

std::string CBlockFileWriter::Failure(std::string const& path) const
{
    if (!m_AnyFailure)
        return {};
    std::lock_guard lock(m_Lock);
    auto found = m_Failures.find(path);
    return found == m_Failures.end() ? std::string() : Reason(found->second.message, found->second.error).what();
}

void CBlockFileWriter::ThrowFailure(std::string const& path) const
{
    SFailure failure{"Internal Error: no failure of temp file " + path, 0};
    {
        std::lock_guard lock(m_Lock);
        if (auto found = m_Failures.find(path); found != m_Failures.end())
            failure = found->second;
    }
    throw std::ios_base::failure(failure.message, std::error_code(failure.error, std::system_category()));
}

void CBlockFileWriter::Cancel()
{
    std::unique_lock lock(m_Lock);
    m_Done += m_Jobs.size();
    m_QueuedBytes -= HeldBy(m_Jobs);
    m_Jobs.clear();
    m_Changed.notify_all();
    m_Changed.wait(lock, [this] { return !m_Busy; });
}

// False when the thread is to stop and nothing is left to write.
bool CBlockFileWriter::WaitForJobs(std::unique_lock<std::mutex>& lock)
{
    auto ready = [this] { return m_Stop || !m_Jobs.empty(); };
    if (!m_Changed.wait_for(lock, kPollInterval, ready)) {
        m_Sleeping = true;
        m_Changed.wait(lock, ready);
        m_Sleeping = false;
    }
    return !m_Jobs.empty();
}

void CBlockFileWriter::Run()
{
    std::deque<SJob> batch;
    std::unique_lock lock(m_Lock);
    while (WaitForJobs(lock)) {
        batch.swap(m_Jobs);
        m_Busy = true;
        m_Changed.notify_all();
        lock.unlock();
        for (SJob const& job : batch)
            Perform(job);
        std::size_t done = batch.size();
        std::size_t const held = HeldBy(batch);
        batch.clear();
        lock.lock();
        m_Busy = false;
        m_Done += done;
        m_QueuedBytes -= held;
        m_Changed.notify_all();
    }
}

void CBlockFileWriter::Perform(SJob const& job)
{
    if (m_File >= 0 && (m_OpenName != job.name || m_OpenInFolder != job.inFolder))
        CloseOpenFile();
    if (m_File < 0) {
        m_File = ::openat(job.inFolder ? m_Directory : AT_FDCWD, job.name.c_str(),
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        if (m_File < 0) {
            Failed(PathOf(job), "Internal Error: Couldn't open temp file " + PathOf(job) + " for writing", errno);
            return;
        }
        m_OpenName = job.name;
        m_OpenInFolder = job.inFolder;
    }
    if (!WriteAll(*job.text))
        Failed(PathOf(job), "Internal Error: Couldn't write string to temp file " + PathOf(job), errno);
    if (job.closeAfter && ::close(std::exchange(m_File, -1)) != 0)
        Failed(PathOf(job), "Internal error: unable to close temp file " + PathOf(job), errno);
}

bool CBlockFileWriter::WriteAll(std::string_view text)
{
    while (!text.empty()) {
        ssize_t count = ::write(m_File, text.data(), text.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

void CBlockFileWriter::CloseOpenFile()
{
    if (m_File < 0 || ::close(std::exchange(m_File, -1)) == 0)
        return;
    int const error = errno;
    std::string const path = PathOf({m_OpenName, m_OpenInFolder, nullptr, false, 0});
    Failed(path, "Internal error: unable to close temp file " + path, error);
}

void CBlockFileWriter::Failed(std::string const& path, std::string message, int error)
{
    std::string const failure = Reason(message, error).what();
    bool first = false;
    {
        std::lock_guard lock(m_Lock);
        first = m_Failures.try_emplace(path, SFailure{std::move(message), error}).second;
        m_AnyFailure = true;
    }
    if (first && m_OnFailure)
        m_OnFailure(failure);
}
