// The graphical prompt object building real dialogs, which needs the widget application.
#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>

#include "conformkit/state/AppState.h"
#include "promptkit/PopupBase.h"
#include "groundwork/UIHelperBase.h"
#include "groundwork/UserAbort.h"
#include "conformkit/input/UserInputGUI.h"
#include "WindowFixture.h"
#include "benchview/ZelApp.h"
#include "groundwork/ZelException.h"

using namespace bvtest;

namespace {

class PromptObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        state = std::make_unique<GuiAppState>();
        prompts = dynamic_cast<CUserInputGUI*>(CAppState::UserInput());
        ASSERT_NE(prompts, nullptr);
    }

    SuiteFolder folder;
    std::unique_ptr<GuiAppState> state;
    CUserInputGUI* prompts = nullptr;
};

TEST_F(PromptObjectTest, DialogsAreBuiltUnshownAndNullAnswersRefused)
{
    bool answer = false;
    std::unique_ptr<ZelPopupBase> yesNo(prompts->MakeBooleanChoiceInput(EUIMode::Modal, 0xFFFFFFFFu, "Go?", &answer,
                                                                        "Yes", "No",
                                                                        gui::EAbortPromptState::Hide, ""));
    ASSERT_NE(yesNo, nullptr);
    EXPECT_FALSE(yesNo->isVisible());
    EXPECT_TRUE(yesNo->IsModal());
    std::unique_ptr<ZelPopupBase> info(prompts->MakeShowInfoInput(EUIMode::Modeless, 1000, "Note", true, "",
                                                                  EUIEmphasis::Information,
                                                                  gui::EAbortPromptState::Hide, ""));
    EXPECT_TRUE(info->HasTimeout());

    EXPECT_THROW(prompts->MakeBooleanChoiceInput(EUIMode::Modal, 0, "Go?", nullptr, "", "",
                                                 gui::EAbortPromptState::Hide, ""),
                 ZelException);
    EXPECT_EQ(UIHelperBase::UserInputState().load(), EUserInputState::CreationFailed);
    EXPECT_THROW(prompts->MakeSelectItemInput(EUIMode::Modal, 0, "Pick", {CSafeString("a")}, nullptr, "", "",
                                              gui::EAbortPromptState::Hide, ""),
                 ZelException);
    EXPECT_THROW(prompts->MakeShowInfoInput(EUIMode::Modal, 0, "x", true, "", EUIEmphasis::None,
                                            static_cast<gui::EAbortPromptState>(-1), ""),
                 ZelException);
}

TEST_F(PromptObjectTest, ParentWindowIsRecordedForEveryPrompt)
{
    QDialog window;
    CUserInputGUI::SetUserInputParent(&window);
    EXPECT_EQ(prompts->Parent(), &window);
    CUserInputGUI::SetUserInputParent(nullptr);
    EXPECT_EQ(prompts->Parent(), nullptr);
}

TEST_F(PromptObjectTest, PickersAskedOnAnotherThreadAreHostedByTheWindow)
{
    ZelApp window(0, 1);
    std::atomic<bool> done{false};
    std::optional<CSafeString> folderAnswer;
    bool filesPresent = false;
    bool filesEmpty = false;
    ModalAnswerer cancel([](QWidget* modal) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
    });
    std::thread asker([&] {
        folderAnswer = prompts->PickDirectory("Folder", "/tmp", "");
        auto files = prompts->PickMultipleFiles("Files", "/tmp", "*", "");
        filesPresent = files && files->has_value();
        filesEmpty = filesPresent && (*files)->empty();
        done = true;
    });
    bool const answered = WaitUntil([&] { return done.load(); });
    asker.join();
    ASSERT_TRUE(answered);
    EXPECT_GE(cancel.Count(), 2);
    // A cancelled picker answers with an empty path, not with no answer.
    ASSERT_TRUE(folderAnswer.has_value());
    EXPECT_TRUE(folderAnswer->empty());
    EXPECT_TRUE(filesPresent);
    EXPECT_TRUE(filesEmpty);
}

TEST_F(PromptObjectTest, APromptArrivingWhileAnotherIsOpenIsNeverDroppedSilently)
{
    ZelApp window(0, 1);
    auto showInfo = [](EUIMode mode, char const* text) {
        ZelApp::CreateShowInfoPopup(mode, 0xFFFFFFFFu, text, true, "", EUIEmphasis::None,
                                    gui::EAbortPromptState::Hide, "");
    };
    // A modeless prompt makes way for the next one.
    showInfo(EUIMode::Modeless, "first");
    ZelPopupBase* first = ZelApp::CurrentPopup();
    ASSERT_NE(first, nullptr);
    showInfo(EUIMode::Modeless, "second");
    EXPECT_NE(ZelApp::CurrentPopup(), nullptr);
    EXPECT_NE(ZelApp::CurrentPopup(), first);
    ZelApp::ClosePopup(false);
    EXPECT_EQ(ZelApp::CurrentPopup(), nullptr);

    // One arriving while a modal prompt waits for its answer is refused, and says so.
    EUserInputState refusedState = EUserInputState::Initial;
    ModalAnswerer answer([&](QWidget* modal) {
        showInfo(EUIMode::Modeless, "late");
        refusedState = UIHelperBase::UserInputState().load();
        static_cast<QDialog*>(modal)->accept();
    });
    showInfo(EUIMode::Modal, "waiting");
    EXPECT_EQ(refusedState, EUserInputState::CreationFailed);
    ZelApp::ClosePopup(false);
    window.findChild<QPushButton*>(QStringLiteral("updateDisplayButton"))->click();
    EXPECT_TRUE(OutputText(window).contains(QStringLiteral("Prompt refused: another prompt is waiting for an answer.")));
}

TEST_F(PromptObjectTest, CloseWithEndRunRequestsAnAbortInsteadOfThrowing)
{
    ZelApp window(0, 1);
    ZelUserAbort::EnableUserAbort(true);
    ZelApp::CreateShowInfoPopup(EUIMode::Modeless, 0xFFFFFFFFu, "note", true, "", EUIEmphasis::None,
                                gui::EAbortPromptState::Hide, "");
    EXPECT_NO_THROW(ZelApp::ClosePopup(true));
    EXPECT_EQ(ZelApp::CurrentPopup(), nullptr);
    EXPECT_TRUE(ZelUserAbort::UserAbortRequested());
    ZelUserAbort::EnableUserAbort(false);
    ZelUserAbort::UserAbortReset();
}

} // namespace
