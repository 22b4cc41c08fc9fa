#include "DiskStandIns.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <system_error>

#include "groundwork/Clock.h"

namespace benchtest {

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &m_BeforeAction);
    getrlimit(RLIMIT_FSIZE, &m_Before);
    rlimit limit = m_Before;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    setrlimit(RLIMIT_FSIZE, &m_Before);
    sigaction(SIGXFSZ, &m_BeforeAction, nullptr);
}

Patience::Patience(std::chrono::seconds length, std::function<void()> onExpiry)
{
    m_Thread = std::thread([this, length, onExpiry = std::move(onExpiry)] {
        std::unique_lock lock(m_Lock);
        auto const until = Clock::RealTime().now() + length;
        while (!m_Ending && Clock::RealTime().now() < until)
            m_Changed.wait_for(lock, Clock::RealTime().real_wait(until - Clock::RealTime().now()));
        m_Expired = !m_Ending;
        lock.unlock();
        if (m_Expired)
            onExpiry();
    });
}

Patience::~Patience()
{
    {
        std::lock_guard lock(m_Lock);
        m_Ending = true;
    }
    m_Changed.notify_all();
    m_Thread.join();
}

bool Patience::Expired() const
{
    std::lock_guard lock(m_Lock);
    return m_Expired;
}

void LetWritersThrough(std::filesystem::path const& path)
{
    int const reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (reader < 0)
        return;
    // A writer of its own keeps the reader from ever seeing the pipe's end, so that a writer let
    // through never meets a pipe without a reader (SIGPIPE).
    (void)::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ::fcntl(reader, F_SETFL, ::fcntl(reader, F_GETFL) & ~O_NONBLOCK);
    std::thread([reader] {
        char buffer[64 * 1024];
        while (::read(reader, buffer, sizeof buffer) > 0 || errno == EINTR) {
        }
    }).detach();
}

namespace {

int MakePipe(std::filesystem::path const& path)
{
    std::filesystem::create_directories(path.parent_path());
    int const pipe = ::mkfifo(path.c_str(), 0600) == 0 ? ::open(path.c_str(), O_PATH | O_CLOEXEC) : -1;
    if (pipe < 0)
        throw std::runtime_error("no pipe at " + path.string());
    return pipe;
}

} // namespace

StuckFile::StuckFile(std::filesystem::path path, std::chrono::seconds patience)
    : m_Path(std::move(path)), m_Pipe(MakePipe(m_Path)), m_Patience(patience, [this] { Release(); })
{
}

StuckFile::~StuckFile()
{
    Release();
    ::close(m_Pipe);
}

void StuckFile::Release()
{
    // Through the pipe itself: its path may be gone.
    std::call_once(m_Released, [this] { LetWritersThrough("/proc/self/fd/" + std::to_string(m_Pipe)); });
}

PipeRescue::PipeRescue(std::filesystem::path folder, std::chrono::seconds patience)
    : m_Patience(patience, [folder = std::move(folder)] {
          std::error_code ignored;
          for (auto const& entry : std::filesystem::recursive_directory_iterator(folder, ignored))
              if (entry.is_fifo(ignored))
                  LetWritersThrough(entry.path());
      })
{
}

} // namespace benchtest
