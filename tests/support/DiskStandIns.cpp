#include "DiskStandIns.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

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

StuckFile::StuckFile(std::filesystem::path path, std::chrono::seconds patience) : m_Path(std::move(path))
{
    std::filesystem::create_directories(m_Path.parent_path());
    if (::mkfifo(m_Path.c_str(), 0600) != 0 || (m_Pipe = ::open(m_Path.c_str(), O_PATH | O_CLOEXEC)) < 0)
        throw std::runtime_error("no pipe at " + m_Path.string());
    m_Patience = std::thread([this, patience] {
        std::unique_lock lock(m_Lock);
        auto const until = Clock::RealTime().now() + patience;
        while (!m_Ending && !m_Released && Clock::RealTime().now() < until)
            m_Changed.wait_for(lock, Clock::RealTime().real_wait(until - Clock::RealTime().now()));
        m_OutOfPatience = !m_Ending && !m_Released;
        lock.unlock();
        if (m_OutOfPatience)
            Release();
    });
}

StuckFile::~StuckFile()
{
    {
        std::lock_guard lock(m_Lock);
        m_Ending = true;
    }
    m_Changed.notify_all();
    m_Patience.join();
    Release();
    ::close(m_Pipe);
}

void StuckFile::Release()
{
    std::lock_guard lock(m_Lock);
    if (m_Released)
        return;
    m_Released = true;
    m_Changed.notify_all();
    // Through the pipe itself: its path may be gone. A reader for the rest of the process takes
    // whatever comes, so that a writer let through never waits again nor meets a pipe without a
    // reader (SIGPIPE); a writer of its own keeps the reader from ever seeing the pipe's end.
    std::string const self = "/proc/self/fd/" + std::to_string(m_Pipe);
    int const reader = ::open(self.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (reader < 0)
        return;
    (void)::open(self.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ::fcntl(reader, F_SETFL, ::fcntl(reader, F_GETFL) & ~O_NONBLOCK);
    std::thread([reader] {
        char buffer[64 * 1024];
        while (::read(reader, buffer, sizeof buffer) > 0 || errno == EINTR) {
        }
    }).detach();
}

bool StuckFile::OutOfPatience() const
{
    std::lock_guard lock(m_Lock);
    return m_OutOfPatience;
}

} // namespace benchtest
