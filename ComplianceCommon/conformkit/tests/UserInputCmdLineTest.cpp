#include <gtest/gtest.h>

#include <unistd.h>

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <stdexcept>
#include <thread>

#include <optional>
#include <string>

#include "AppStateForTests.h"
#include "groundwork/QtSignaler.h"
#include "conformkit/input/UserInputCmdLine.h"

namespace
{
std::string UserInputCmdLineStr(const CSafeString& text)
{
    return std::string(text.get(), text.size());
}

class ConsolePrompt : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureQtApplication();
        m_Prompt.UserInputState(EUserInputState::Initial);
    }
    void TearDown() override { m_Prompt.ExitKeyFunc({}); }

    CCommandLineMgr& m_Manager = TestCommandLineMgr();
    CUserInputCmdLine m_Prompt{m_Manager, nullptr};
};

TEST_F(ConsolePrompt, StartsInitialWithoutPolling)
{
    EXPECT_EQ(m_Prompt.UserInputState(), EUserInputState::Initial);
    EXPECT_EQ(m_Prompt.UserInputStateCurrent(), EUserInputState::Initial);
    EXPECT_TRUE(m_Prompt.IsInputEnabled());
    EXPECT_EQ(m_Prompt.StatusArea(), nullptr);
}

struct ExitKeyCase
{
    const char* label;
    EUserInputState before;
    std::optional<EUserInputState> polled;
    EUserInputState after;
    bool active;
    bool returnedResult;
};

class ConsoleExitKeys : public ConsolePrompt, public ::testing::WithParamInterface<ExitKeyCase>
{
};

TEST_P(ConsoleExitKeys, PolledStateEndsThePrompt)
{
    const ExitKeyCase& c = GetParam();
    m_Prompt.UserInputState(c.before);
    int polls = 0;
    m_Prompt.ExitKeyFunc([&]() {
        ++polls;
        return c.polled;
    });
    EXPECT_EQ(m_Prompt.UserInputStateCurrent(), c.before) << "reading the current state must not poll";
    EXPECT_EQ(polls, 0);
    EXPECT_EQ(m_Prompt.Active(), c.active);
    EXPECT_EQ(m_Prompt.ReturnedResult(), c.returnedResult);
    EXPECT_EQ(m_Prompt.UserInputStateCurrent(), c.after);
    EXPECT_EQ(polls, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Console, ConsoleExitKeys,
    ::testing::Values(ExitKeyCase{"acceptKey", EUserInputState::Active, EUserInputState::ClosedUserAccepted,
                                  EUserInputState::ClosedUserAccepted, false, true},
                      ExitKeyCase{"rejectKey", EUserInputState::Active, EUserInputState::ClosedUserRejected,
                                  EUserInputState::ClosedUserRejected, false, false},
                      ExitKeyCase{"noKey", EUserInputState::Active, std::nullopt, EUserInputState::Active, true,
                                  false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ConsolePrompt, ThrowingPollReleasesTheLock)
{
    m_Prompt.ExitKeyFunc([]() -> std::optional<EUserInputState> { throw std::runtime_error("keyboard gone"); });
    EXPECT_THROW(m_Prompt.UserInputState(), std::runtime_error);
    m_Prompt.ExitKeyFunc({});
    std::thread other([this] { m_Prompt.UserInputState(EUserInputState::TimedOut); });
    other.join();
    EXPECT_EQ(m_Prompt.UserInputState(), EUserInputState::TimedOut);
}

TEST_F(ConsolePrompt, TimerIsReplacedAndTheOldOneDeletedLater)
{
    QPointer<QTimer> first = new QTimer;
    m_Prompt.Timer(first);
    m_Prompt.Timer(first);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first.isNull()) << "setting the held timer again must not delete it";
    EXPECT_EQ(m_Prompt.Timer(), first.data());

    auto* second = new QTimer;
    m_Prompt.Timer(second);
    EXPECT_EQ(m_Prompt.Timer(), second);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());

    QPointer<QTimer> held = second;
    m_Prompt.Timer(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(m_Prompt.Timer(), nullptr);
    EXPECT_TRUE(held.isNull());
}

TEST_F(ConsolePrompt, TextConversionsArePlain)
{
    CFormatInfo bold{};
    bold.m_FontWeight = 700;
    EXPECT_EQ(UserInputCmdLineStr(m_Prompt.RichText(bold, "<b>x</b>", true)), "<b>x</b>");
    EXPECT_EQ(UserInputCmdLineStr(m_Prompt.RichText("a\nb", false)), "a\nb");
    EXPECT_EQ(UserInputCmdLineStr(m_Prompt.BulletList({CSafeString("a"), CSafeString("b")}, bold)), "\n * a\n * b\n\n");
    EXPECT_EQ(UserInputCmdLineStr(m_Prompt.BulletList({}, bold)), "\n\n");
}

TEST_F(ConsolePrompt, NeedsCleanupFlag)
{
    EXPECT_FALSE(m_Prompt.NeedsCleanup());
    m_Prompt.NeedsCleanup(true);
    EXPECT_TRUE(m_Prompt.NeedsCleanup());
    EXPECT_FALSE(m_Prompt.IsLocked());
    EXPECT_FALSE(m_Prompt.Reset());
}

TEST_F(ConsolePrompt, SelectItemDialogPrintsTheList)
{
    std::int32_t answer = 7;
    testing::internal::CaptureStdout();
    EXPECT_EQ(m_Prompt.MakeSelectItemInput(EUIMode::Modal, 0xFFFFFFFF, "Pick a port",
                                           {CSafeString("one"), CSafeString("two"), CSafeString("three")}, &answer,
                                           "", "", gui::EAbortPromptState::Hide, ""),
              nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nSelect item: Pick a port\n  -- one\n  -- two\n  -- three\n");
    EXPECT_EQ(answer, 7);
    EXPECT_EQ(m_Prompt.UserInputStateCurrent(), EUserInputState::Initial);
}

TEST_F(ConsolePrompt, OtherDialogBuildersBuildNothing)
{
    bool yes = false;
    EXPECT_EQ(m_Prompt.MakeBooleanChoiceInput(EUIMode::Modal, 0, "q", &yes, "", "", gui::EAbortPromptState::Hide, ""),
              nullptr);
    EXPECT_EQ(m_Prompt.MakeShowInfoInput(EUIMode::Modal, 0, "i", true, "", EUIEmphasis::None,
                                         gui::EAbortPromptState::Hide, ""),
              nullptr);
}

// The console prompt object as the application's prompt object, with the signal object live.
class ConsolePromptInApp : public ::testing::Test
{
protected:
    ConsolePromptInApp() : m_App(std::make_unique<CUserInputCmdLine>(TestCommandLineMgr(), nullptr))
    {
        m_Prompt = &dynamic_cast<CUserInputCmdLine&>(*CAppState::UserInput());
        m_Prompt->UserInputState(EUserInputState::Initial);
        QObject::connect(CAppState::QtSignaler(), &CQtSignaler::CloseUserInput, &m_Receiver,
                         [this](bool close) { m_Closes.push_back(close); });
        QObject::connect(CAppState::QtSignaler(), &CQtSignaler::PickSingleFile, &m_Receiver,
                         [](const sv_wrapper&, const sv_wrapper&, const sv_wrapper&, const sv_wrapper& setting) {
                             return std::optional<CSafeString>(CSafeString(setting));
                         });
        QObject::connect(CAppState::QtSignaler(), &CQtSignaler::PickDirectory, &m_Receiver,
                         [](const sv_wrapper&, const sv_wrapper& folder, const sv_wrapper&) {
                             return std::optional<CSafeString>(CSafeString(folder));
                         });
    }

    AppStateForTests m_App;
    QObject m_Receiver;
    CUserInputCmdLine* m_Prompt = nullptr;
    std::vector<bool> m_Closes;
};

struct CloseCase
{
    const char* label;
    EUserInputState before;
    EUserInputState after;
};

class ConsoleClose : public ConsolePromptInApp, public ::testing::WithParamInterface<CloseCase>
{
};

TEST_P(ConsoleClose, ClosesOnlyAnActivePromptAndAlwaysSignals)
{
    m_Prompt->UserInputState(GetParam().before);
    m_Prompt->CloseUserInput(true);
    EXPECT_EQ(m_Prompt->UserInputStateCurrent(), GetParam().after);
    EXPECT_EQ(m_Closes, std::vector<bool>{false});
}

INSTANTIATE_TEST_SUITE_P(Console, ConsoleClose,
                         ::testing::Values(CloseCase{"active", EUserInputState::Active,
                                                     EUserInputState::ClosedInSoftware},
                                           CloseCase{"idle", EUserInputState::Initial, EUserInputState::Initial},
                                           CloseCase{"answered", EUserInputState::ClosedUserAccepted,
                                                     EUserInputState::ClosedUserAccepted}),
                         [](const auto& info) { return std::string(info.param.label); });

// After every call the front end is asked to close only when a prompt is shown or a key may be
// waiting to be discarded; standard input here is a pipe.
TEST_F(ConsolePromptInApp, CloseAfterACallAsksTheFrontEndOnlyWhenItHasWork)
{
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const int saved = dup(STDIN_FILENO);
    dup2(pipeEnds[0], STDIN_FILENO);
    close(pipeEnds[0]);

    m_Prompt->CloseAfterCall();
    EXPECT_TRUE(m_Closes.empty());
    m_Prompt->NeedsCleanup(true);
    m_Prompt->CloseAfterCall();
    EXPECT_EQ(m_Closes, std::vector<bool>{false});
    m_Prompt->NeedsCleanup(false);
    EXPECT_EQ(write(pipeEnds[1], "k", 1), 1);
    m_Prompt->CloseAfterCall();
    EXPECT_EQ(m_Closes, (std::vector<bool>{false, false}));

    close(pipeEnds[1]);
    dup2(saved, STDIN_FILENO);
    close(saved);
}

TEST_F(ConsolePromptInApp, PickersPassTheSettingAndOnlyTheFilePickerMarksActive)
{
    const std::optional<CSafeString> folder = m_Prompt->PickDirectory("Folder", "/srv", "dir");
    ASSERT_TRUE(folder);
    EXPECT_EQ(UserInputCmdLineStr(*folder), "/srv");
    EXPECT_EQ(m_Prompt->UserInputStateCurrent(), EUserInputState::Initial);

    const std::optional<CSafeString> vif = m_Prompt->PickSingleVIF("VIF", "/srv", "");
    ASSERT_TRUE(vif);
    EXPECT_EQ(UserInputCmdLineStr(*vif), "vif");
    EXPECT_EQ(m_Prompt->UserInputStateCurrent(), EUserInputState::Active);
}

TEST_F(ConsolePromptInApp, SetUserInputParentStoresItAndClearsTheState)
{
    m_Prompt->UserInputState(EUserInputState::ClosedUserRejected);
    QObject parent;
    CUserInputCmdLine::SetUserInputParent(&parent);
    EXPECT_EQ(m_Prompt->Parent(), &parent);
    EXPECT_EQ(m_Prompt->UserInputStateCurrent(), EUserInputState::Initial);
}
} // namespace
