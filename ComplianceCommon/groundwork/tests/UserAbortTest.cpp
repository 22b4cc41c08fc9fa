#include "groundwork/UserAbort.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

enum class Op {
    Enable, Disable, Request, Requested, Send, Sent, Pause, Resume, Paused, Reset, SetOk, IsOk, Enabled,
};

struct Step {
    Op op;
    bool expected = false; // the answer of a query; for Send, whether it throws
};

struct Sequence {
    const char* name;
    std::vector<Step> steps;
};

// The state of a fresh process: nothing enabled, requested, sent or paused.
void ReturnToProcessStart()
{
    ZelUserAbort::EnableUserAbort(false);
    ZelUserAbort::UserAbortReset();
}

bool SendThrew()
{
    try {
        ZelUserAbort::Send();
    } catch (const ZelUserAbort&) {
        return true;
    }
    return false;
}

// Runs one step; returns the answer for queries and Send, nothing otherwise.
std::optional<bool> RunStep(Op op)
{
    switch (op) {
    case Op::Enable: ZelUserAbort::EnableUserAbort(true); return {};
    case Op::Disable: ZelUserAbort::EnableUserAbort(false); return {};
    case Op::Request: return ZelUserAbort::RequestUserAbort();
    case Op::Requested: return ZelUserAbort::UserAbortRequested();
    case Op::Send: return SendThrew();
    case Op::Sent: return ZelUserAbort::UserAbortSent();
    case Op::Pause: ZelUserAbort::UserAbortPause(); return {};
    case Op::Resume: ZelUserAbort::UserAbortResume(); return {};
    case Op::Paused: return ZelUserAbort::IsPaused();
    case Op::Reset: ZelUserAbort::UserAbortReset(); return {};
    case Op::SetOk: ZelUserAbort::SetUserAbortOk(); return {};
    case Op::IsOk: return ZelUserAbort::IsUserAbortOk();
    case Op::Enabled: return ZelUserAbort::UserAbortEnabled();
    }
    return {};
}

TEST(UserAbort, SequencesOfOneThread)
{
    const Sequence sequences[] = {
        {"request before any enable records nothing",
         {{Op::Request, false}, {Op::Requested, false}}},
        {"only the first request after enable is new",
         {{Op::Enable}, {Op::Request, true}, {Op::Request, false}, {Op::Requested, true}}},
        {"a request refused while abort is disabled leaves a pending one as it was",
         {{Op::Enable}, {Op::Request, true}, {Op::Disable}, {Op::Requested, true},
          {Op::Request, false}, {Op::Requested, true}, {Op::Send, true}}},
        {"a request refused while abort is disabled makes none",
         {{Op::Enable}, {Op::Disable}, {Op::Request, false}, {Op::Requested, false}}},
        {"send while paused waits for resume",
         {{Op::Enable}, {Op::Request, true}, {Op::Pause}, {Op::Send, false}, {Op::Sent, false},
          {Op::Resume}, {Op::Send, true}, {Op::Sent, true}}},
        {"second send in a row throws nothing",
         {{Op::Enable}, {Op::Request, true}, {Op::Send, true}, {Op::Send, false}, {Op::Requested, true}}},
        {"send does not look at the request",
         {{Op::Send, true}, {Op::Sent, true}}},
        {"request after a send changes nothing",
         {{Op::Enable}, {Op::Send, true}, {Op::Request, false}, {Op::Requested, false}}},
        {"reset clears abort-ok",
         {{Op::SetOk}, {Op::IsOk, true}, {Op::Reset}, {Op::IsOk, false}}},
        {"enable clears a pause left set",
         {{Op::Pause}, {Op::Paused, true}, {Op::Enable}, {Op::Paused, false}, {Op::Enabled, true}}},
        {"reset keeps the enabled flag and allows a new abort",
         {{Op::Enable}, {Op::Request, true}, {Op::Send, true}, {Op::Reset}, {Op::Enabled, true},
          {Op::Sent, false}, {Op::Requested, false}, {Op::Request, true}, {Op::Send, true}}},
    };
    for (const auto& sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        ReturnToProcessStart();
        for (std::size_t i = 0; i < sequence.steps.size(); ++i) {
            const auto answer = RunStep(sequence.steps[i].op);
            if (answer) {
                EXPECT_EQ(*answer, sequence.steps[i].expected) << "step " << i;
            }
        }
    }
    ReturnToProcessStart();
}

TEST(UserAbort, StandardHandlerLetsTheSignalPass)
{
    ReturnToProcessStart();
    bool caughtAsStandard = false;
    bool caughtAsAbort = false;
    try {
        try {
            ZelUserAbort::Send();
        } catch (const std::exception&) {
            caughtAsStandard = true;
        }
    } catch (const ZelUserAbort&) {
        caughtAsAbort = true;
    }
    EXPECT_FALSE(caughtAsStandard);
    EXPECT_TRUE(caughtAsAbort);
    ReturnToProcessStart();
}

// Two run threads flush at the same time after one request: the signal is
// thrown on exactly one of them, however often they send.
TEST(UserAbort, ThrownExactlyOnceAcrossTwoThreads)
{
    constexpr int kRounds = 20;
    constexpr int kSendsPerThread = 500;
    for (int round = 0; round < kRounds; ++round) {
        ReturnToProcessStart();
        ZelUserAbort::EnableUserAbort(true);
        std::atomic<int> newRequests{0};
        std::atomic<int> thrown{0};
        std::latch start(4);
        auto requester = [&] {
            start.arrive_and_wait();
            if (ZelUserAbort::RequestUserAbort())
                ++newRequests;
        };
        auto runThread = [&] {
            start.arrive_and_wait();
            for (int i = 0; i < kSendsPerThread; ++i) {
                if (ZelUserAbort::UserAbortRequested() && SendThrew())
                    ++thrown;
            }
        };
        {
            std::jthread a(requester), b(requester), c(runThread), d(runThread);
        }
        // A late request still finds the sent flag, or makes the request the
        // run threads missed.
        if (!ZelUserAbort::UserAbortSent() && ZelUserAbort::UserAbortRequested() && SendThrew())
            ++thrown;
        EXPECT_EQ(newRequests.load(), 1) << "round " << round;
        EXPECT_EQ(thrown.load(), 1) << "round " << round;
        EXPECT_TRUE(ZelUserAbort::UserAbortSent());
    }
    ReturnToProcessStart();
}

// A scope holds an abort back and leaves the pause state as it found it,
// so nested scopes do not resume an outer pause early.
TEST(UserAbortPauseScope, RestoresThePauseStateItFound)
{
    ReturnToProcessStart();
    ZelUserAbort::EnableUserAbort(true);
    ASSERT_TRUE(ZelUserAbort::RequestUserAbort());
    {
        UserAbortPauseScope outer;
        {
            UserAbortPauseScope inner;
            EXPECT_NO_THROW(ZelUserAbort::Send());
        }
        EXPECT_TRUE(ZelUserAbort::IsPaused());
        EXPECT_NO_THROW(ZelUserAbort::Send());
    }
    EXPECT_FALSE(ZelUserAbort::IsPaused());
    EXPECT_THROW(ZelUserAbort::Send(), ZelUserAbort);
    ReturnToProcessStart();
}

} // namespace
