// What the run asks of the window: made on the window's thread while the run waits, as a blocking
// queued connection makes it; once the window has given its calls up, nothing more is made there
// and nobody waits, also for a call already on its way.
#include <atomic>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include "benchview/WindowCalls.h"
#include "WindowFixture.h"

using namespace bvtest;

namespace {

// A call from another thread, as the run makes it; its result once it has returned.
class Caller
{
public:
    Caller(WindowCalls& calls, QObject& context)
        : m_thread([this, &calls, &context] { m_result = calls.Call(&context, [this] { ++m_ran; }); })
    {
    }
    ~Caller() { m_thread.join(); }
    Caller(Caller const&) = delete;
    Caller& operator=(Caller const&) = delete;

    // Serves the window's thread until the call has returned.
    std::optional<bool> Result()
    {
        WaitUntil([this] { return m_result.load() != kPending; });
        int const result = m_result.load();
        return result == kPending ? std::nullopt : std::optional<bool>(result == 1);
    }
    int Ran() const { return m_ran.load(); }

private:
    static constexpr int kPending = -1;
    std::atomic<int> m_result{kPending};
    std::atomic<int> m_ran{0};
    std::thread m_thread;
};

TEST(WindowCalls, ACallIsMadeOnTheWindowsThreadWhileItsCallerWaits)
{
    EnsureApplication();
    WindowCalls calls;
    QObject window;
    Caller caller(calls, window);
    EXPECT_EQ(caller.Result(), std::optional<bool>(true));
    EXPECT_EQ(caller.Ran(), 1);
    // On the window's thread itself it is made at once.
    int direct = 0;
    EXPECT_TRUE(calls.Call(&window, [&direct] { ++direct; }));
    EXPECT_EQ(direct, 1);
}

TEST(WindowCalls, OnceGivenUpNoCallIsMadeAndNobodyWaits)
{
    EnsureApplication();
    WindowCalls calls;
    QObject window;
    // Given up before the call is served, whether it is on its way yet or not.
    Caller caller(calls, window);
    calls.GiveUp();
    EXPECT_EQ(caller.Result(), std::optional<bool>(false));
    // What was on its way is delivered and finds nothing to make.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(caller.Ran(), 0);
    int later = 0;
    EXPECT_FALSE(calls.Call(&window, [&later] { ++later; }));
    EXPECT_EQ(later, 0);
}

} // namespace
