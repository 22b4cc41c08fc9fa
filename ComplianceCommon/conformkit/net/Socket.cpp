#include "conformkit/net/Socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>

#include "conformkit/state/AppState.h"
#include "groundwork/Clock.h"
#include "groundwork/DoThrow.h"
#include "conformkit/log/Logger.h"
#include "conformkit/input/UIUpdate.h"

namespace
{
constexpr unsigned kMarkStep = 10;
constexpr ELogLevel kAttemptLevel = Verbose;

struct TransferTexts
{
    const char* attempt;
    const char* waiting;
    const char* failed;
    const char* incomplete;
    const char* done;
};

constexpr TransferTexts kSendTexts{
    "Sending data through socket (sent %u/%u bytes) (timeout %u/%u sec)",
    "Waiting to send data through socket (sent %u/%u bytes) (timeout %u/%u sec)",
    "Socket send error: %s",
    "Could not send all data through socket (sent %u/%u bytes) (timeout %u/%u sec)",
    "Data sent through socket (sent %u/%u bytes) (timeout %u/%u sec)",
};

constexpr TransferTexts kRecvTexts{
    "Receiving data from socket (received %u/%u bytes) (timeout %u/%u sec)",
    "Waiting to receive data from socket (received %u/%u bytes) (timeout %u/%u sec)",
    "Socket recv error: %s",
    "Could not receive all data from socket (received %u bytes/%u bytes) (timeout %u sec/%u sec)",
    "Data received from socket (received %u bytes/%u bytes) (timeout %u sec/%u sec)",
};

std::string ErrorText(int error)
{
    return std::system_category().message(error);
}

// One system call per attempt; every attempt counts against the budget, whether
// it moved bytes, moved part or timed out.
template <typename Call>
void Transfer(const TransferTexts& texts, unsigned count, const CSocketBudget& budget, Call call)
{
    ZelLogger& log = *CAppState::Log();
    const unsigned total = budget.m_Attempts * kMarkStep;
    unsigned moved = 0;
    unsigned mark = kMarkStep;
    while (moved < count) {
        log.Write(TEST_STATUS_PASS, kAttemptLevel, texts.attempt, moved, count, mark - kMarkStep, total);
        const ssize_t result = call(moved);
        const int error = errno;
        if (result >= 0) {
            moved += static_cast<unsigned>(result);
        } else if (error == EAGAIN || error == EWOULDBLOCK) {
            log.Info(texts.waiting, moved, count, mark, total);
            FlushOutput(true);
        } else if (error != EINTR) {
            DoThrow<ZelRunTimeException>(texts.failed, ErrorText(error));
        }
        mark += kMarkStep;
        if (mark > total) {
            if (moved < count)
                DoThrow<ZelRunTimeException>(texts.incomplete, moved, count, total, total);
            break;
        }
    }
    log.Write(TEST_STATUS_PASS, kAttemptLevel, texts.done, moved, count, mark - kMarkStep, total);
}

// The attempt time is clock time, so a faster clock shortens it; but the peer answers in real
// time, and a loaded machine can hold it up for a second or more (a trace of tens of thousands of
// records saved while every core is busy): an attempt waits at least as long in real time as it
// asks in clock time, up to a second, so a sped-up clock cannot turn a late answer into silence.
// (A zero descriptor time-out would mean "wait for ever": at least 1 ms.)
constexpr auto kRealAttemptFloor = std::chrono::seconds(1);

timeval DescriptorTimeout(std::chrono::milliseconds attempt)
{
    const Clock::duration least = std::clamp<Clock::duration>(attempt, std::chrono::milliseconds(1), kRealAttemptFloor);
    const auto real = std::max<Clock::duration>(Clock::Source().real_length(attempt), least);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(real);
    const auto micro = std::chrono::duration_cast<std::chrono::microseconds>(real - seconds);
    return timeval{static_cast<time_t>(seconds.count()), static_cast<suseconds_t>(micro.count())};
}
} // namespace

CSocketData::~CSocketData()
{
    if (m_Socket >= 0)
        ::close(m_Socket);
}

CSocket::CSocket(const CSafeString& address, unsigned short port) : CSocket(address, port, CSocketBudget{})
{
}

CSocket::CSocket(const CSafeString& address, unsigned short port, const CSocketBudget& budget)
    : m_Budget(budget)
{
    ZelLogger& log = *CAppState::Log();
    if (m_Budget.m_Attempts == 0)
        m_Budget.m_Attempts = 1;
    m_SocketData = std::make_shared<CSocketData>();

    m_SocketData->m_Socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_SocketData->m_Socket < 0)
        DoThrow<ZelRunTimeException>("Socket creation error");

    const timeval timeout = DescriptorTimeout(m_Budget.m_AttemptTimeout);
    ::setsockopt(m_SocketData->m_Socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    ::setsockopt(m_SocketData->m_Socket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));

    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    // inet_pton sets no error number for a malformed text, so say what is wrong ourselves.
    if (::inet_pton(AF_INET, address.get(), &remote.sin_addr) != 1) {
        log.Error("Socket IP address error: %s", "not a dotted IPv4 address");
        DoThrow<ZelRunTimeException>("Invalid IP address: %s", address);
    }

    if (::connect(m_SocketData->m_Socket, reinterpret_cast<const sockaddr*>(&remote), sizeof(remote)) != 0) {
        const int error = errno;
        // The peer's address and port are named: an operator who gave the wrong ones sees which.
        log.Error("Socket connection error: %s (%s, port %u)", ErrorText(error), address, static_cast<unsigned>(port));
        DoThrow<ZelRunTimeException>("Socket Connection failed");
    }
}

CSocket::~CSocket() = default;

void CSocket::socketSend(const void* data, unsigned int count)
{
    const auto* bytes = static_cast<const char*>(data);
    const int descriptor = m_SocketData->m_Socket;
    // MSG_NOSIGNAL: a peer that went away must surface as an error, not end the process.
    Transfer(kSendTexts, count, m_Budget, [&](unsigned sent) {
        return ::send(descriptor, bytes + sent, count - sent, MSG_NOSIGNAL);
    });
}

void CSocket::socketRecv(void* buffer, unsigned int count)
{
    auto* bytes = static_cast<char*>(buffer);
    const int descriptor = m_SocketData->m_Socket;
    Transfer(kRecvTexts, count, m_Budget, [&](unsigned received) {
        return ::recv(descriptor, bytes + received, count - received, MSG_WAITALL);
    });
}
