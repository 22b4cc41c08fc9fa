#pragma once

#include <chrono>
#include <memory>

#include "groundwork/SafeString.h"

// Owns the descriptor of a client socket; closing it is tied to the record's life,
// so a constructor that throws half-way leaks nothing.
struct CSocketData
{
    CSocketData() = default;
    ~CSocketData();
    CSocketData(const CSocketData&) = delete;
    CSocketData& operator=(const CSocketData&) = delete;

    int m_Socket = -1;
};

// How long a transfer may wait: each attempt is one system call bounded by the
// descriptor's time-out. The messages count 10 per attempt, whatever the time-out.
struct CSocketBudget
{
    std::chrono::milliseconds m_AttemptTimeout{std::chrono::seconds(10)};
    unsigned m_Attempts = 18;
};

// Blocking IPv4 TCP client moving whole buffers in bounded attempts.
class CSocket
{
public:
    CSocket(const CSafeString& address, unsigned short port);
    CSocket(const CSafeString& address, unsigned short port, const CSocketBudget& budget);
    virtual ~CSocket();

    CSocket(const CSocket&) = delete;
    CSocket& operator=(const CSocket&) = delete;

    void socketSend(const void* data, unsigned int count);
    virtual void socketRecv(void* buffer, unsigned int count);

private:
    std::shared_ptr<CSocketData> m_SocketData;
    CSocketBudget m_Budget;
};
