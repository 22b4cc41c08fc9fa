#include <gtest/gtest.h>

#include <thread>

#include "AppStateForTests.h"
#include "conformkit/input/ReturnFlushOutput.h"
#include "conformkit/input/UIUpdate.h"
#include "groundwork/UserAbort.h"

namespace
{
struct GuardCase
{
    const char* label;
    bool pausedBefore;
    bool laterFlushAborts;
};

class ReturnFlush : public ::testing::TestWithParam<GuardCase>
{
protected:
    AppStateForTests m_App;
    ScopedAbortRequest m_Abort;
};

// On the run thread with an abort requested: leaving the scope flushes without the
// abort signal and leaves the pause flag as it found it.
TEST_P(ReturnFlush, NeverRaisesTheAbortAndRestoresThePause)
{
    const GuardCase& c = GetParam();
    bool scopeThrew = false;
    bool pausedAfter = false;
    bool laterAborted = false;
    std::thread run([&] {
        m_Abort.Request();
        if (c.pausedBefore)
            ZelUserAbort::UserAbortPause();
        try {
            CReturnFlushOutput guard;
        } catch (...) {
            scopeThrew = true;
        }
        pausedAfter = ZelUserAbort::IsPaused();
        try {
            FlushOutput(true);
        } catch (const ZelUserAbort&) {
            laterAborted = true;
        }
    });
    run.join();
    EXPECT_FALSE(scopeThrew);
    EXPECT_EQ(pausedAfter, c.pausedBefore);
    EXPECT_EQ(laterAborted, c.laterFlushAborts);
}

INSTANTIATE_TEST_SUITE_P(Startup, ReturnFlush,
                         ::testing::Values(GuardCase{"notPaused", false, true}, GuardCase{"paused", true, false}),
                         [](const auto& info) { return std::string(info.param.label); });
} // namespace
