#include "benchsim/analyzer/AnalyzerServer.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <list>
#include <stdexcept>

#include "analyzer/internal/RequestFrames.h"

struct AnalyzerServer::Connection {
    std::uint64_t id;
    int descriptor;
    RequestFrames frames;
};

namespace
{
constexpr std::string_view kZeroLength("\0\0\0\0", 4);

// Blocking: the client reads its whole answer before it asks again.
bool SendAll(int descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t sent = ::send(descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}
} // namespace

AnalyzerServer::AnalyzerServer(AnalyzerSetup setup, std::filesystem::path storeRoot)
    : m_software(setup, std::move(storeRoot), m_faults), m_listener(setup.port)
{
    m_wake = ::eventfd(0, EFD_CLOEXEC);
    if (m_wake < 0)
        throw std::runtime_error("analyzer server: eventfd failed");
    m_thread = std::thread([this] { serve(); });
}

AnalyzerServer::~AnalyzerServer()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof(one));
    m_thread.join();
    ::close(m_wake);
}

void AnalyzerServer::serve()
{
    std::list<Connection> connections;
    std::uint64_t nextId = 1;
    for (;;) {
        std::vector<pollfd> watched{{m_wake, POLLIN, 0}, {m_listener.descriptor(), POLLIN, 0}};
        for (const Connection& connection : connections)
            watched.push_back({connection.descriptor, POLLIN, 0});
        if (::poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR)
            break;
        if (watched[0].revents != 0)
            break;
        if (watched[1].revents & POLLIN) {
            const int client = m_listener.accept();
            if (client >= 0)
                connections.push_back({nextId++, client, {}});
        }
        std::size_t index = 2;
        for (auto connection = connections.begin(); connection != connections.end(); ++index) {
            if (index >= watched.size() || watched[index].revents == 0 || receive(*connection)) {
                ++connection;
                continue;
            }
            {
                std::lock_guard lock(m_softwareMutex);
                m_software.release(connection->id);
            }
            ::close(connection->descriptor);
            connection = connections.erase(connection);
        }
    }
    for (const Connection& connection : connections)
        ::close(connection.descriptor);
}

bool AnalyzerServer::receive(Connection& connection)
{
    char buffer[64 * 1024];
    const ssize_t got = ::recv(connection.descriptor, buffer, sizeof(buffer), MSG_DONTWAIT);
    if (got < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    if (got == 0)
        return false;
    connection.frames.append(buffer, static_cast<std::size_t>(got));
    while (auto request = connection.frames.next())
        if (!answer(connection, *request))
            return false;
    if (connection.frames.garbled()) {
        complain("connection " + std::to_string(connection.id) + " sent a frame without the \"TLApi\" tag; closed");
        return false;
    }
    return true;
}

bool AnalyzerServer::answer(Connection& connection, const std::string& request)
{
    if (m_faults.on(AnalyzerFault::SilentReply))
        return true;
    std::string reply;
    {
        std::lock_guard lock(m_softwareMutex);
        reply = m_software.answer(connection.id, request);
    }
    if (m_faults.on(AnalyzerFault::ZeroLengthReply))
        return SendAll(connection.descriptor, kZeroLength);
    if (m_faults.on(AnalyzerFault::TruncatedReply)) {
        SendAll(connection.descriptor, HalfResponseFrame(reply));
        return false;
    }
    return SendAll(connection.descriptor, ResponseFrame(reply));
}

void AnalyzerServer::complain(std::string text)
{
    std::lock_guard lock(m_complaintsMutex);
    m_complaints.push_back(std::move(text));
}

std::vector<std::string> AnalyzerServer::complaints() const
{
    std::lock_guard lock(m_complaintsMutex);
    return m_complaints;
}
