#pragma once

#include <functional>
#include <thread>

// A TCP server on 127.0.0.1 and a free port, accepting one client and handing
// its descriptor to a behaviour run on its own thread.
class LoopbackServer
{
public:
    using Behaviour = std::function<void(int client)>;

    explicit LoopbackServer(Behaviour behaviour);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    unsigned short Port() const { return m_Port; }
    // Waits until the behaviour has finished with the client and closed it.
    void Join();

    // A port on which nothing listens (bound once, then released).
    static unsigned short UnusedPort();

private:
    int m_Listener = -1;
    unsigned short m_Port = 0;
    std::thread m_Thread;
};

// Reads exactly count bytes or until the peer closes; returns what was read.
int ReadFully(int descriptor, char* buffer, int count);
