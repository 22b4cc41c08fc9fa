/*
 * Drives ZelBooleanChoicePopup through clicks, key presses and a time-out, then checks the bool it
 * writes through the caller's pointer and the end state read back by PromptState(). The
 * parameterised test runs one BooleanCase per way of ending. The plain tests after it cover the
 * initial focus, the set of buttons, equal button texts and a null answer pointer. Buttons are
 * mostly found by their visible text, so the texts given to the constructor, or the defaults "Yes"
 * and "No", link a case to a button.
 */
#include "promptkit/BooleanChoicePopup.h"
#include "PromptTestSupport.h"
#include "groundwork/ZelException.h"

#include <QDialogButtonBox>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace prompttest;

namespace {

enum class Action
{
    ClickTrue,
    ClickFalse,
    EnterOnFocus,
    Escape,
    TimeOut
};

struct BooleanCase
{
    const char* name;
    // Opposite to the expected answer in the click, Escape and time-out rows, so a prompt that
    // wrote nothing would fail there.
    bool initial;
    Action action;
    bool answer;
    EUserInputState state;
};

void PrintTo(BooleanCase const& c, std::ostream* os)
{
    *os << c.name;
}

// Returns the first match in the order of the button box, or null when no text matches. Two
// buttons with equal texts cannot be told apart this way, so the test for that case picks them by
// index.
QPushButton* ButtonWithText(QDialog& dialog, QString const& text)
{
    for (QAbstractButton* button : dialog.findChild<QDialogButtonBox*>("dialogButtons")->buttons())
        if (button->text() == text)
            return qobject_cast<QPushButton*>(button);
    return nullptr;
}

class BooleanChoice : public ::testing::TestWithParam<BooleanCase>
{
};

TEST_P(BooleanChoice, AnswersAndRecordsHowItEnded)
{
    const BooleanCase& c = GetParam();
    bool answer = c.initial;
    // Only the time-out row gets a limit, in milliseconds; in the other rows no countdown can end
    // the prompt in place of the action.
    const unsigned int timeout = c.action == Action::TimeOut ? 200 : ZelPopupBase::kNoTimeout;
    ZelBooleanChoicePopup popup(EUIMode::Modal, timeout, View("Continue?"), &answer, {}, {},
                                gui::EAbortPromptState::Hide, {});
    ShowPrompt(popup);

    switch (c.action)
    {
    case Action::ClickTrue:
        QTest::mouseClick(ButtonWithText(popup, "Yes"), Qt::LeftButton);
        break;
    case Action::ClickFalse:
        QTest::mouseClick(ButtonWithText(popup, "No"), Qt::LeftButton);
        break;
    case Action::EnterOnFocus:
        // The key goes to the focused widget and not to the popup, because the initial value acts
        // here only through the button it gave the focus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        break;
    case Action::Escape:
        QTest::keyClick(&popup, Qt::Key_Escape);
        break;
    case Action::TimeOut:
        break;
    }
    // The answer and the state count only once the prompt has closed; in the time-out row this
    // wait is also what lets the 200 ms pass.
    ASSERT_TRUE(WaitUntilClosed(popup));
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(PromptState(), c.state);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, BooleanChoice,
    ::testing::Values(
        BooleanCase{"ClickYes", false, Action::ClickTrue, true, EUserInputState::ClosedUserAccepted},
        BooleanCase{"ClickNo", true, Action::ClickFalse, false, EUserInputState::ClosedUserAccepted},
        BooleanCase{"EnterOnTrueFocus", true, Action::EnterOnFocus, true, EUserInputState::ClosedUserAccepted},
        BooleanCase{"EnterOnFalseFocus", false, Action::EnterOnFocus, false, EUserInputState::ClosedUserAccepted},
        BooleanCase{"EscapeAnswersNo", true, Action::Escape, false, EUserInputState::ClosedUserRejected},
        BooleanCase{"TimeOutAnswersNo", true, Action::TimeOut, false, EUserInputState::TimedOut}),
    [](auto const& info) { return std::string(info.param.name); });

TEST(BooleanChoicePopup, CurrentValueChoosesTheFocusedButton)
{
    for (bool initial : {true, false})
    {
        bool answer = initial;
        ZelBooleanChoicePopup popup(EUIMode::Modal, ZelPopupBase::kNoTimeout, View("?"), &answer, View("On"),
                                    View("Off"), gui::EAbortPromptState::Hide, {});
        ShowPrompt(popup);
        EXPECT_EQ(QApplication::focusWidget(), ButtonWithText(popup, initial ? "On" : "Off")) << initial;
        // The default button has to follow the focus: with initial false, "Off" is the default,
        // with true it is not.
        EXPECT_EQ(ButtonWithText(popup, "Off")->isDefault(), !initial);
        popup.reject();
    }
}

TEST(BooleanChoicePopup, OnlyTheTwoAnswerButtonsRemain)
{
    bool answer = false;
    ZelBooleanChoicePopup popup(EUIMode::Modal, ZelPopupBase::kNoTimeout, View("?"), &answer, View("Keep"),
                                View("Drop"), gui::EAbortPromptState::Hide, {});
    const auto buttons = popup.findChild<QDialogButtonBox*>("dialogButtons")->buttons();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_NE(ButtonWithText(popup, "Keep"), nullptr);
    EXPECT_NE(ButtonWithText(popup, "Drop"), nullptr);
}

TEST(BooleanChoicePopup, EqualTextsAnswerTrueWhicheverIsClicked)
{
    for (int index : {0, 1})
    {
        // Starts false, so the expected true must have been written by the popup, for the second
        // button as well as the first.
        bool answer = false;
        ZelBooleanChoicePopup popup(EUIMode::Modal, ZelPopupBase::kNoTimeout, View("?"), &answer, View("Same"),
                                    View("Same"), gui::EAbortPromptState::Hide, {});
        ShowPrompt(popup);
        auto buttons = popup.findChild<QDialogButtonBox*>("dialogButtons")->buttons();
        QTest::mouseClick(buttons.at(index), Qt::LeftButton);
        ASSERT_TRUE(WaitUntilClosed(popup));
        EXPECT_TRUE(answer) << "button " << index;
    }
}

TEST(BooleanChoicePopup, RefusesAMissingAnswerAddress)
{
    try
    {
        ZelBooleanChoicePopup popup(EUIMode::Modal, ZelPopupBase::kNoTimeout, View("?"), nullptr, {}, {},
                                    gui::EAbortPromptState::Hide, {});
        // Reached only if the constructor did not throw; FAIL records the failure and leaves the
        // test.
        FAIL() << "a prompt without an answer address was built";
    }
    catch (ZelException const& e)
    {
        // Searched for as a part and not compared whole, since the message also has to carry the
        // class name checked below.
        EXPECT_NE(std::string(e.what()).find("Boolean Choice Popup Initialization Failure: no return value address "
                                             "provided!"),
                  std::string::npos);
        EXPECT_NE(std::string(e.what()).find("ZelBooleanChoicePopup"), std::string::npos);
    }
}

} // namespace
