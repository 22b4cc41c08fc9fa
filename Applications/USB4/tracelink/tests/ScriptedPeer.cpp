#include "ScriptedPeer.h"

#include <sys/socket.h>
#include <unistd.h>

namespace
{
bool ReadExactly(int descriptor, char* buffer, std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::recv(descriptor, buffer + done, count - done, 0);
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}
} // namespace

ScriptedPeer::ScriptedPeer(std::vector<Reply> replies)
    : m_thread([this, replies = std::move(replies)]() mutable { Serve(std::move(replies)); })
{
}

ScriptedPeer::~ScriptedPeer()
{
    m_listener.shutdown();
    // A client the test left open must not keep the reader waiting.
    {
        std::lock_guard lock(m_mutex);
        if (m_client >= 0)
            ::shutdown(m_client, SHUT_RDWR);
    }
    m_thread.join();
}

void ScriptedPeer::Serve(std::vector<Reply> replies)
{
    const int client = m_listener.accept();
    if (client < 0)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_client = client;
    }
    for (std::size_t next = 0;; ++next) {
        std::string frame(7, '\0');
        if (!ReadExactly(client, frame.data(), frame.size()))
            break;
        const std::size_t length = (std::size_t(static_cast<unsigned char>(frame[5])) << 8) |
                                   static_cast<unsigned char>(frame[6]);
        frame.resize(7 + length);
        if (!ReadExactly(client, frame.data() + 7, length))
            break;
        {
            std::lock_guard lock(m_mutex);
            m_frames.push_back(frame);
        }
        if (next >= replies.size())
            continue;
        const Reply& reply = replies[next];
        ::send(client, reply.bytes.data(), reply.bytes.size(), MSG_NOSIGNAL);
        if (reply.closeAfter)
            break;
    }
    {
        std::lock_guard lock(m_mutex);
        m_client = -1;
    }
    ::close(client);
}

std::vector<std::string> ScriptedPeer::Frames() const
{
    std::lock_guard lock(m_mutex);
    return m_frames;
}

std::vector<std::string> ScriptedPeer::Requests() const
{
    std::vector<std::string> texts;
    for (const std::string& frame : Frames())
        texts.push_back(frame.substr(7));
    return texts;
}

std::string ScriptedPeer::Framed(std::string_view text)
{
    const auto length = static_cast<std::uint32_t>(text.size());
    std::string frame{static_cast<char>(length >> 24), static_cast<char>(length >> 16),
                      static_cast<char>(length >> 8), static_cast<char>(length)};
    return frame.append(text);
}
