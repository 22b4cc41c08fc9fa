#include "FileRemoval.h"

#include "groundwork/Clock.h"

#include <chrono>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>

namespace benchtest {

namespace {

// Generous: a slow shared machine must not fail a test; a hung program must.
constexpr std::chrono::seconds kRemovalPatience{60};
constexpr int kRemovalPollMs = 5;

} // namespace

FileRemoval::FileRemoval(std::filesystem::path file) : m_File(std::move(file))
{
    std::error_code ignored;
    std::filesystem::create_directories(m_File.parent_path(), ignored);
    m_Watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_Watch >= 0 && inotify_add_watch(m_Watch, m_File.parent_path().c_str(), IN_DELETE | IN_MOVED_FROM) < 0) {
        close(m_Watch);
        m_Watch = -1;
    }
}

FileRemoval::~FileRemoval()
{
    if (m_Watch >= 0)
        close(m_Watch);
}

bool FileRemoval::Wait()
{
    std::string const name = m_File.filename().string();
    Deadline const patience(kRemovalPatience);
    while (m_Watch >= 0 && !patience.expired()) {
        pollfd ready{m_Watch, POLLIN, 0};
        if (poll(&ready, 1, kRemovalPollMs) <= 0)
            continue;
        alignas(inotify_event) char events[4096];
        ssize_t const got = read(m_Watch, events, sizeof events);
        for (ssize_t at = 0; got > 0 && at < got;) {
            auto const* event = reinterpret_cast<inotify_event const*>(events + at);
            if (event->len > 0 && name == event->name)
                return true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return false;
}

} // namespace benchtest
