#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <future>
#include <thread>
#include <string>

#include "AppStateForTests.h"
#include "groundwork/Clock.h"
#include "groundwork/ZelException.h"
#include "LoopbackServer.h"
#include "conformkit/net/Socket.h"

namespace
{
// Three short attempts: enough to see the waiting path without waiting long.
const CSocketBudget kShortBudget{std::chrono::milliseconds(100), 3};

int OpenDescriptors()
{
    int count = 0;
    if (DIR* folder = ::opendir("/proc/self/fd")) {
        while (::readdir(folder))
            ++count;
        ::closedir(folder);
    }
    return count;
}

std::string SocketThrownText(const std::function<void()>& action)
{
    try {
        action();
    } catch (const ZelRunTimeException& error) {
        EXPECT_EQ(error.Status(), 0x40000000u);
        return error.what();
    }
    return "<nothing thrown>";
}

class SocketTest : public ::testing::Test
{
protected:
    AppStateForTests m_App;
};

TEST_F(SocketTest, RoundTripThroughAnEchoServer)
{
    LoopbackServer server([](int client) {
        char buffer[11];
        const int got = ReadFully(client, buffer, sizeof(buffer));
        ::send(client, buffer, got, MSG_NOSIGNAL);
    });
    CSocket socket(CSafeString("127.0.0.1"), server.Port(), kShortBudget);
    const char request[] = "hello bench";
    socket.socketSend(request, 11);
    char reply[12] = {};
    socket.socketRecv(reply, 11);
    EXPECT_STREQ(reply, request);
    EXPECT_TRUE(m_App.Logged("Data sent through socket (sent 11/11 bytes) (timeout 10/30 sec)"));
    EXPECT_TRUE(m_App.Logged("Data received from socket (received 11 bytes/11 bytes) (timeout 10 sec/30 sec)"));
}

TEST_F(SocketTest, DefaultBudgetIsEighteenAttemptsOfTen)
{
    LoopbackServer server([](int) {});
    CSocket socket(CSafeString("127.0.0.1"), server.Port());
    socket.socketSend(nullptr, 0);
    EXPECT_TRUE(m_App.Logged("Data sent through socket (sent 0/0 bytes) (timeout 0/180 sec)"));
}

struct ConnectCase
{
    const char* label;
    const char* address;
    bool unusedPort;
    const char* thrown;
    const char* logged;
};

class SocketConnect : public SocketTest, public ::testing::WithParamInterface<ConnectCase>
{
};

TEST_P(SocketConnect, FailsWithoutLeakingItsDescriptor)
{
    const ConnectCase& c = GetParam();
    const unsigned short port = LoopbackServer::UnusedPort();
    const int before = OpenDescriptors();
    const std::string text =
        SocketThrownText([&] { CSocket socket(CSafeString(c.address), c.unusedPort ? port : 5515, kShortBudget); });
    EXPECT_EQ(text, c.thrown);
    // A refused connection names the peer it tried.
    const std::string logged =
        c.unusedPort ? std::string(c.logged) + " (" + c.address + ", port " + std::to_string(port) + ")" : c.logged;
    EXPECT_TRUE(m_App.Logged(logged)) << logged << "\n" << m_App.AllText();
    EXPECT_EQ(OpenDescriptors(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Socket, SocketConnect,
    ::testing::Values(ConnectCase{"refused", "127.0.0.1", true, "Socket Connection failed",
                                  "Socket connection error: Connection refused"},
                      ConnectCase{"hostName", "localhost", false, "Invalid IP address: localhost",
                                  "Socket IP address error: not a dotted IPv4 address"},
                      ConnectCase{"badQuad", "127.0.0.256", false, "Invalid IP address: 127.0.0.256",
                                  "Socket IP address error: not a dotted IPv4 address"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(SocketTest, PeerClosingHalfWayEndsTheReceiveWithThePartialCount)
{
    LoopbackServer server([](int client) { ::send(client, "abcd", 4, MSG_NOSIGNAL); });
    CSocket socket(CSafeString("127.0.0.1"), server.Port(), kShortBudget);
    char buffer[10];
    EXPECT_EQ(SocketThrownText([&] { socket.socketRecv(buffer, sizeof(buffer)); }),
              "Could not receive all data from socket (received 4 bytes/10 bytes) (timeout 30 sec/30 sec)");
    EXPECT_EQ(std::memcmp(buffer, "abcd", 4), 0);
}

TEST_F(SocketTest, SilentPeerSpendsTheBudgetWaiting)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    LoopbackServer server([released](int) { released.wait(); });
    CSocket socket(CSafeString("127.0.0.1"), server.Port(), kShortBudget);
    char buffer[4];
    const std::string text = SocketThrownText([&] { socket.socketRecv(buffer, sizeof(buffer)); });
    release.set_value();
    EXPECT_EQ(text, "Could not receive all data from socket (received 0 bytes/4 bytes) (timeout 30 sec/30 sec)");
    for (const char* line : {"Waiting to receive data from socket (received 0/4 bytes) (timeout 10/30 sec)",
                             "Waiting to receive data from socket (received 0/4 bytes) (timeout 20/30 sec)",
                             "Waiting to receive data from socket (received 0/4 bytes) (timeout 30/30 sec)"})
        EXPECT_TRUE(m_App.Logged(line)) << line;
}

TEST_F(SocketTest, ASpedUpClockStillWaitsForALateAnswerInRealTime)
{
    // The default budget is 180 s of clock time, 180 ms at this scale; a peer a loaded machine
    // holds up answers only after 2.5 s of real time, and its answer must still arrive: each of
    // the 18 attempts waits up to a second of real time.
    ScaledClock fast(1000);
    ClockOverride installed(fast);
    LoopbackServer server([](int client) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        ::send(client, "ok", 2, MSG_NOSIGNAL);
    });
    CSocket socket(CSafeString("127.0.0.1"), server.Port());
    char buffer[2];
    EXPECT_EQ(SocketThrownText([&] { socket.socketRecv(buffer, sizeof(buffer)); }), "<nothing thrown>");
    EXPECT_EQ(std::memcmp(buffer, "ok", 2), 0);
}

TEST_F(SocketTest, SendToAClosedPeerIsAnErrorNotASignal)
{
    LoopbackServer server([](int) {});
    CSocket socket(CSafeString("127.0.0.1"), server.Port(), kShortBudget);
    server.Join();
    // The first sends may still land in the kernel's buffer before the reset arrives.
    const std::string text = SocketThrownText([&] {
        const char chunk[256] = {};
        for (int round = 0; round < 1000; ++round)
            socket.socketSend(chunk, sizeof(chunk));
    });
    EXPECT_EQ(text.rfind("Socket send error: ", 0), 0u) << text;
}
} // namespace
