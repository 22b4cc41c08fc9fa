#include "tracelink/protocol/AnalyzerSocket.h"

#include <exception>

#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

template <typename Transfer>
void CAnalyzerSocket::Guarded(Transfer transfer)
{
    try {
        transfer();
    } catch (const std::exception& error) {
        markBroken(error.what());
        throw;
    } catch (...) {
        // The operator's abort ends a transfer half-way just as well.
        markBroken("the transfer was abandoned before it completed");
        throw;
    }
}

void CAnalyzerSocket::sendInStep(const void* data, std::uint32_t count)
{
    Guarded([&] { socketSend(data, count); });
}

void CAnalyzerSocket::receiveInStep(void* buffer, std::uint32_t count)
{
    Guarded([&] { socketRecv(buffer, count); });
}

void CAnalyzerSocket::markBroken(const CSafeString& reason)
{
    if (m_broken)
        return;
    m_broken = true;
    m_brokenBy = reason;
}

void CAnalyzerSocket::verifyInStep() const
{
    if (m_broken)
        DoThrow<ZelRunTimeException>("Analyzer connection lost: %s", m_brokenBy);
}
