#include "internal/KeeperLink.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace program_end::keeper
{

namespace
{

constexpr std::size_t kLongestNote = sizeof(SNote) + kLongestPath;

} // namespace

bool CLinkSender::SendNow(const std::string& message, int handle) noexcept
{
    iovec part{const_cast<char*>(message.data()), message.size()};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (handle >= 0) {
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        cmsghdr* rights = CMSG_FIRSTHDR(&header);
        rights->cmsg_level = SOL_SOCKET;
        rights->cmsg_type = SCM_RIGHTS;
        rights->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(rights), &handle, sizeof handle);
    }
    for (;;) {
        if (sendmsg(m_Link, &header, MSG_DONTWAIT | MSG_NOSIGNAL) >= 0)
            return true;
        if (errno != EINTR)
            // A keeper that has gone takes nothing more: the note is dropped.
            return errno != EAGAIN && errno != ENOBUFS;
    }
}

bool CLinkSender::Flush() noexcept
{
    std::size_t sent = 0;
    for (; sent < m_Waiting.size() && SendNow(m_Waiting[sent].first, m_Waiting[sent].second); ++sent)
        if (m_Waiting[sent].second >= 0)
            close(m_Waiting[sent].second);
    m_Waiting.erase(m_Waiting.begin(), m_Waiting.begin() + static_cast<std::ptrdiff_t>(sent));
    return m_Waiting.empty();
}

void CLinkSender::Send(const SNote& note, std::string_view path, int handle) noexcept
{
    if (m_Link < 0) {
        if (handle >= 0)
            close(handle);
        return;
    }
    try {
        std::string message(reinterpret_cast<const char*>(&note), sizeof note);
        message.append(path.substr(0, kLongestPath));
        std::lock_guard guard(m_Lock);
        if (Flush() && SendNow(message, handle)) {
            if (handle >= 0)
                close(handle);
            return;
        }
        m_Waiting.emplace_back(std::move(message), handle);
    } catch (...) {
        // Out of memory: the note is dropped.
        if (handle >= 0)
            close(handle);
    }
}

void CLinkSender::SendAtOnce(const SNote& note) noexcept
{
    if (m_Link < 0)
        return;
    const std::unique_lock guard(m_Lock, std::try_to_lock);
    if (guard.owns_lock())
        Flush();
    iovec part{const_cast<SNote*>(&note), sizeof note};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    while (sendmsg(m_Link, &header, MSG_DONTWAIT | MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
}

void CLinkSender::FlushWithin(std::chrono::milliseconds patience) noexcept
{
    if (m_Link < 0)
        return;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        {
            std::lock_guard guard(m_Lock);
            if (Flush())
                return;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return;
        pollfd room{m_Link, POLLOUT, 0};
        poll(&room, 1, static_cast<int>(left.count()));
    }
}

bool ReadOneNote(int link, SNote& note, std::string& path, int& handle, bool& closed) noexcept
{
    for (;;) {
        char buffer[kLongestNote];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
        iovec part{buffer, sizeof buffer};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = recvmsg(link, &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
        if (got < 0 && errno == EINTR)
            continue;
        closed = got == 0 || (got < 0 && errno != EAGAIN);
        if (got <= 0)
            return false;
        handle = -1;
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header))
            if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS)
                std::memcpy(&handle, CMSG_DATA(header), sizeof handle);
        if (static_cast<std::size_t>(got) < sizeof(SNote)) {
            if (handle >= 0)
                close(handle);
            continue;
        }
        std::memcpy(&note, buffer, sizeof note);
        try {
            path.assign(buffer + sizeof note, static_cast<std::size_t>(got) - sizeof note);
        } catch (...) {
            path.clear();
        }
        return true;
    }
}

} // namespace program_end::keeper
