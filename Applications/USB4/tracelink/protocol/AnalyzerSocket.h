#pragma once

#include <cstdint>

#include "conformkit/net/Socket.h"
#include "groundwork/SafeString.h"

// The one connection to the analyzer computer, shared by the remote analyzer and every proxy.
// A failure in the middle of a frame leaves bytes of it on the connection, so a late answer
// would be taken for the answer to the next request: the first such failure is kept, and
// every later exchange is refused with it. There is no reconnecting, since the remote ids
// belong to this connection.
class CAnalyzerSocket : public CSocket
{
public:
    using CSocket::CSocket;

    // Whole buffers, as CSocket moves them; any failure marks the connection broken.
    void sendInStep(const void* data, std::uint32_t count);
    void receiveInStep(void* buffer, std::uint32_t count);

    // Keeps the first reason only: it is the one that put the connection out of step.
    void markBroken(const CSafeString& reason);
    bool broken() const noexcept { return m_broken; }
    // Throws "Analyzer connection lost: %s" (abort status) once the connection is broken.
    void verifyInStep() const;

private:
    template <typename Transfer>
    void Guarded(Transfer transfer);

    bool m_broken = false;
    CSafeString m_brokenBy;
};
