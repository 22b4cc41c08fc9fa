#include <gtest/gtest.h>

#include <QEventLoop>
#include <QThreadPool>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "AppStateForTests.h"
#include "groundwork/UserAbort.h"
#include "groundwork/QtSignaler.h"
#include "conformkit/input/UserInputCmdLine.h"

namespace
{
enum class AskOn { MainThread, RunThread };

struct DispatchCase
{
    const char* label;
    AskOn thread;
    bool inputEnabled;
    bool abortPending;
    EUIMode asked;
    bool raised;
    EUIMode seen;
    bool closedAfter;
    bool userAbort;
};

// Stands in for a front end: answers the yes/no signal on the main thread, as a
// blocking queued connection delivers it, and records how it was asked.
class FrontEndStandIn : public QObject
{
public:
    explicit FrontEndStandIn(CUserInputCmdLine& prompt) : m_Prompt(prompt)
    {
        QObject::connect(CAppState::QtSignaler(), &CQtSignaler::BooleanChoice, this,
                         &FrontEndStandIn::OnBooleanChoice, Qt::BlockingQueuedConnection);
        QObject::connect(CAppState::QtSignaler(), &CQtSignaler::CloseUserInput, this,
                         [this](bool) { ++m_Closes; }, Qt::DirectConnection);
    }

    void OnBooleanChoice(EUIMode mode, std::uint32_t, const sv_wrapper& text, bool* answer, const sv_wrapper&,
                         const sv_wrapper&, gui::EAbortPromptState, const sv_wrapper&)
    {
        m_OnMainThread = std::this_thread::get_id() == CUserInput::MainThread();
        m_Seen = mode;
        m_Text = text.str();
        m_Prompt.UserInputState(EUserInputState::Active);
        *answer = true;
        m_Prompt.UserInputState(EUserInputState::ClosedUserAccepted);
        ++m_Raised;
    }

    CUserInputCmdLine& m_Prompt;
    std::atomic<int> m_Raised{0};
    std::atomic<int> m_Closes{0};
    std::optional<EUIMode> m_Seen;
    bool m_OnMainThread = false;
    std::string m_Text;
};

// Runs the asking code on the global pool, squeezed to one thread that the
// asking code itself occupies, while the main thread serves its event loop.
template <typename Ask>
void RunOnBusyPool(Ask ask)
{
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    QEventLoop loop;
    QThreadPool::globalInstance()->start([&] {
        ask();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    QThreadPool::globalInstance()->waitForDone();
}

class PromptDispatch : public ::testing::TestWithParam<DispatchCase>
{
protected:
    PromptDispatch()
        : m_App(std::make_unique<CUserInputCmdLine>(TestCommandLineMgr(), nullptr)),
          m_Prompt(dynamic_cast<CUserInputCmdLine&>(*CAppState::UserInput())), m_FrontEnd(m_Prompt)
    {
        m_Prompt.UserInputState(EUserInputState::TimedOut); // an earlier prompt's outcome
    }
    AppStateForTests m_App;
    ScopedAbortRequest m_Abort;
    CUserInputCmdLine& m_Prompt;
    FrontEndStandIn m_FrontEnd;
};

TEST_P(PromptDispatch, RaisesOnTheMainThreadAsTheMatrixSays)
{
    const DispatchCase& c = GetParam();
    if (!c.inputEnabled)
        m_Prompt.DisableInput();
    if (c.abortPending)
        m_Abort.Request();

    bool answer = false;
    bool abortSeen = false;
    auto ask = [&] {
        try {
            m_Prompt.BooleanChoice(c.asked, 0xFFFFFFFF, "Is the cable attached?", &answer, "", "",
                                   gui::EAbortPromptState::Hide, "");
        } catch (const ZelUserAbort&) {
            abortSeen = true;
        }
    };
    if (c.thread == AskOn::MainThread)
        ask();
    else
        RunOnBusyPool(ask);

    EXPECT_EQ(abortSeen, c.userAbort);
    EXPECT_EQ(m_FrontEnd.m_Raised.load(), c.raised ? 1 : 0);
    EXPECT_EQ(answer, c.raised);
    EXPECT_EQ(m_FrontEnd.m_Closes.load(), c.closedAfter ? 1 : 0);
    if (c.raised) {
        EXPECT_TRUE(m_FrontEnd.m_OnMainThread);
        EXPECT_EQ(m_FrontEnd.m_Seen, c.seen);
        EXPECT_EQ(m_FrontEnd.m_Text, "Is the cable attached?");
        EXPECT_TRUE(m_Prompt.ReturnedResult());
    } else {
        // A prompt that was not raised leaves the earlier outcome alone.
        EXPECT_TRUE(m_Prompt.TimedOut());
    }
    EXPECT_TRUE(m_App.Logged("Boolean choice: Is the cable attached?"));
}

constexpr EUIMode kModal = EUIMode::Modal;
constexpr EUIMode kModeless = EUIMode::Modeless;

INSTANTIATE_TEST_SUITE_P(
    Prompts, PromptDispatch,
    ::testing::Values(
        DispatchCase{"mainModelessBecomesModal", AskOn::MainThread, true, false, kModeless, true, kModal, true, false},
        DispatchCase{"mainModal", AskOn::MainThread, true, false, kModal, true, kModal, true, false},
        DispatchCase{"mainInputOff", AskOn::MainThread, false, false, kModal, false, kModal, false, false},
        DispatchCase{"mainAbortPendingStillAsks", AskOn::MainThread, true, true, kModal, true, kModal, true, false},
        DispatchCase{"runModal", AskOn::RunThread, true, false, kModal, true, kModal, true, false},
        DispatchCase{"runModelessNoClose", AskOn::RunThread, true, false, kModeless, true, kModeless, false, false},
        DispatchCase{"runInputOff", AskOn::RunThread, false, false, kModal, false, kModal, false, false},
        DispatchCase{"runAbortPending", AskOn::RunThread, true, true, kModal, false, kModal, false, true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(PromptDispatch, NullAnswerPointerLogsAndRaisesNothing)
{
    m_Prompt.BooleanChoice(EUIMode::Modal, 0xFFFFFFFF, "Unanswerable", nullptr, "", "", gui::EAbortPromptState::Hide,
                           "");
    EXPECT_EQ(m_FrontEnd.m_Raised.load(), 0);
    EXPECT_TRUE(m_App.Logged("Boolean choice: Unanswerable"));
}
} // namespace
