#include <gtest/gtest.h>

#include <thread>

#include "AppStateForTests.h"
#include "conformkit/startup/CommonInit.h"
#include "PromptRecorder.h"
#include "groundwork/UserAbort.h"
#include "conformkit/input/UserInputCmdLine.h"
#include "groundwork/ZelException.h"

namespace
{
enum class CallOn { MainThread, RunThread };

struct InitCase
{
    const char* label;
    CallOn thread;
    bool abortPending;
    bool userAbort;
};

class CommonInit : public ::testing::TestWithParam<InitCase>
{
protected:
    AppStateForTests m_App;
    ScopedAbortRequest m_Abort;
};

TEST_P(CommonInit, PendingAbortSurfacesOnlyOnTheRunThread)
{
    const InitCase& c = GetParam();
    if (c.abortPending)
        m_Abort.Request();
    bool userAbort = false;
    auto start = [&] {
        try {
            Common_InitTestSuite("Fabric tests", nullptr);
        } catch (const ZelUserAbort&) {
            userAbort = true;
        }
    };
    if (c.thread == CallOn::MainThread) {
        start();
    } else {
        std::thread run(start);
        run.join();
    }
    EXPECT_EQ(userAbort, c.userAbort);
}

INSTANTIATE_TEST_SUITE_P(Common, CommonInit,
                         ::testing::Values(InitCase{"mainNoAbort", CallOn::MainThread, false, false},
                                           InitCase{"mainAbortPending", CallOn::MainThread, true, false},
                                           InitCase{"runNoAbort", CallOn::RunThread, false, false},
                                           InitCase{"runAbortPending", CallOn::RunThread, true, true}),
                         [](const auto& info) { return std::string(info.param.label); });

struct DiagnosticCase
{
    const char* label;
    EAppUIType uiType;
    EUserInputState promptState;
    bool shown;
};

class DiagnosticVerbosity : public ::testing::TestWithParam<DiagnosticCase>
{
protected:
    DiagnosticVerbosity() : m_App(std::make_unique<CUserInputCmdLine>(TestCommandLineMgr(), nullptr)) {}

    AppStateForTests m_App;
    InfoPromptRecorder m_Prompts;
};

TEST_P(DiagnosticVerbosity, LogsAndShowsOnlyInTheWindowWithoutAnOpenPrompt)
{
    const DiagnosticCase& c = GetParam();
    CAppState::UIType(c.uiType);
    auto& prompt = dynamic_cast<CUserInputCmdLine&>(*CAppState::UserInput());
    prompt.UserInputState(c.promptState);

    UniversalDisplayDiagnostic("driver stack switched", EUIEmphasis::Warning);

    EXPECT_TRUE(m_App.Logged("driverflip diagnostic message: driver stack switched"));
    EXPECT_EQ(m_Prompts.m_Texts, c.shown ? std::vector<std::string>{"driver stack switched"}
                                         : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Common, DiagnosticVerbosity,
    ::testing::Values(DiagnosticCase{"console", AppUITypeCommandLine, EUserInputState::Initial, false},
                      DiagnosticCase{"window", AppUITypeGUI, EUserInputState::Initial, true},
                      DiagnosticCase{"windowWithOpenPrompt", AppUITypeGUI, EUserInputState::Active, false}),
    [](const auto& info) { return std::string(info.param.label); });
} // namespace

namespace
{
// Without an application state the flush fails with a standard exception, which the
// common start reports as its own run-time failure.
TEST(CommonInitWithoutState, StandardFailureBecomesARunTimeAbort)
{
    ASSERT_FALSE(CAppState::AppStateSet());
    try {
        Common_InitTestSuite("Fabric tests", nullptr);
        FAIL() << "nothing thrown";
    } catch (const ZelRunTimeException& error) {
        EXPECT_EQ(error.Status(), TEST_STATUS_ABORT);
        EXPECT_EQ(std::string(error.what()), "Common initialization exited unexpectedly.  Message: INTERNAL ERROR: "
                                             "application state is not defined.");
    }
}
} // namespace
