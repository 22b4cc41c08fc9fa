#pragma once

#include <cstdint>

// A listening TCP socket on 127.0.0.1 only: the bench's servers are never reachable from
// another computer.
class LoopbackListener
{
public:
    // Port 0 takes any free port.
    explicit LoopbackListener(std::uint16_t port);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    std::uint16_t port() const noexcept { return m_port; }
    int descriptor() const noexcept { return m_descriptor; }
    // The next client's descriptor (close-on-exec), or -1 once shut down.
    int accept();
    // Ends a blocked accept.
    void shutdown();

private:
    int m_descriptor = -1;
    std::uint16_t m_port = 0;
};
