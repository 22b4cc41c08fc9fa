#include "benchsim/analyzer/LoopbackListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

LoopbackListener::LoopbackListener(std::uint16_t port)
{
    m_descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_descriptor < 0)
        throw std::runtime_error(std::string("loopback listener: socket: ") + std::strerror(errno));
    const int reuse = 1;
    ::setsockopt(m_descriptor, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t length = sizeof(address);
    if (::bind(m_descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(m_descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::listen(m_descriptor, 8) != 0) {
        const std::string reason = std::strerror(errno);
        ::close(m_descriptor);
        throw std::runtime_error("loopback listener: cannot listen on 127.0.0.1 port " + std::to_string(port) + ": " +
                                 reason);
    }
    m_port = ntohs(address.sin_port);
}

LoopbackListener::~LoopbackListener()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

int LoopbackListener::accept()
{
    for (;;) {
        const int client = ::accept4(m_descriptor, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0 || errno != EINTR)
            return client;
    }
}

void LoopbackListener::shutdown() { ::shutdown(m_descriptor, SHUT_RDWR); }
