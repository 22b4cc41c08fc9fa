#include "LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace
{
int BoundSocket(unsigned short& port)
{
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        throw std::runtime_error("test server: socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(descriptor);
        throw std::runtime_error("test server: bind failed");
    }
    port = ntohs(address.sin_port);
    return descriptor;
}
} // namespace

LoopbackServer::LoopbackServer(Behaviour behaviour)
{
    m_Listener = BoundSocket(m_Port);
    if (::listen(m_Listener, 1) != 0)
        throw std::runtime_error("test server: listen failed");
    m_Thread = std::thread([this, behaviour = std::move(behaviour)] {
        const int client = ::accept(m_Listener, nullptr, nullptr);
        if (client < 0)
            return;
        behaviour(client);
        ::close(client);
    });
}

LoopbackServer::~LoopbackServer()
{
    // Unblocks an accept that never got a client.
    ::shutdown(m_Listener, SHUT_RDWR);
    Join();
    ::close(m_Listener);
}

void LoopbackServer::Join()
{
    if (m_Thread.joinable())
        m_Thread.join();
}

unsigned short LoopbackServer::UnusedPort()
{
    unsigned short port = 0;
    ::close(BoundSocket(port));
    return port;
}

int ReadFully(int descriptor, char* buffer, int count)
{
    int done = 0;
    while (done < count) {
        const ssize_t got = ::recv(descriptor, buffer + done, count - done, 0);
        if (got <= 0)
            break;
        done += static_cast<int>(got);
    }
    return done;
}
