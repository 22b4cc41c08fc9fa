/*
 * Exercises the behaviour prompts inherit from ZelPopupBase, through a minimal subclass: button
 * texts, the abort button, icon, countdown, end states and the remembered position. The prompt
 * state, main window, signal object, application name, abort request and position offset are
 * shared by the whole process. Tests that change the main window, the signal object, the abort
 * request or the offset therefore put them back, and some first set the value they start from.
 * Countdown tests run on a faster clock, installed before the prompt exists.
 */
#include "PromptTestSupport.h"

#include "groundwork/UserAbort.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QMoveEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimerEvent>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace prompttest;

namespace {

// The smallest concrete prompt: accepting records "accepted", nothing else.
class ProbePopup : public ZelPopupBase
{
public:
    // By default the prompt has no time-out and shows its abort button, so a test names just the
    // arguments it is about.
    explicit ProbePopup(unsigned int timeout = kNoTimeout, gui::EAbortPromptState abort = gui::EAbortPromptState::Show,
                        sv_wrapper accept = {}, sv_wrapper reject = {}, sv_wrapper abortText = {},
                        EUIEmphasis emphasis = EUIEmphasis::None)
        : ZelPopupBase(EUIMode::Modal, timeout, View("Probe text"), accept, reject, emphasis, abort, abortText)
    {
    }

    // The operator's drag: the window system moves the window and reports it.
    void DragTo(QPoint target)
    {
        const QPoint before = pos();
        move(target);
        QMoveEvent dragged(target, before);
        // An event built by a program is not spontaneous. The flag marks it as coming from the
        // window system, which tells an operator's drag from a plain move().
        QSpontaneKeyEvent::setSpontaneous(&dragged);
        moveEvent(&dragged);
    }

protected:
    EUserInputState RecordUserInput() override { return EUserInputState::ClosedUserAccepted; }
};

QPushButton* Button(QDialog& dialog, QDialogButtonBox::StandardButton which)
{
    return dialog.findChild<QDialogButtonBox*>("dialogButtons")->button(which);
}

QPushButton* AbortButton(QDialog& dialog)
{
    return dialog.findChild<QPushButton*>("testSuiteAbortButton");
}

QString CountdownText(QDialog& dialog)
{
    return dialog.findChild<QLabel*>("countdown")->text();
}

struct ButtonTextCase
{
    const char* name;
    sv_wrapper given;
    const char* expectedOk;
    const char* expectedCancel;
    const char* expectedAbort;
};

void PrintTo(ButtonTextCase const& c, std::ostream* os)
{
    *os << c.name;
}

class PopupButtonTexts : public ::testing::TestWithParam<ButtonTextCase>
{
};

TEST_P(PopupButtonTexts, FallBackToDefaultsWhenNotSupplied)
{
    const ButtonTextCase& c = GetParam();
    // One text is used for all three buttons, so a row checks the three fallbacks at once.
    ProbePopup popup(ZelPopupBase::kNoTimeout, gui::EAbortPromptState::Show, c.given, c.given, c.given);
    EXPECT_EQ(Button(popup, QDialogButtonBox::Ok)->text(), c.expectedOk);
    EXPECT_EQ(Button(popup, QDialogButtonBox::Cancel)->text(), c.expectedCancel);
    EXPECT_EQ(AbortButton(popup)->text(), c.expectedAbort);
    // ProbePopup does nothing to enable Ok, so this is the state the base class starts with.
    EXPECT_FALSE(Button(popup, QDialogButtonBox::Ok)->isEnabled());
    EXPECT_TRUE(Button(popup, QDialogButtonBox::Cancel)->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Texts, PopupButtonTexts,
                         ::testing::Values(ButtonTextCase{"Invalid", sv_wrapper(), "Ok", "Cancel", "Abort"},
                                           ButtonTextCase{"Empty", View(""), "Ok", "Cancel", "Abort"},
                                           ButtonTextCase{"Given", View("Go"), "Go", "Go", "Go"}),
                         [](auto const& info) { return std::string(info.param.name); });

struct AbortVisibilityCase
{
    const char* name;
    gui::EAbortPromptState state;
    bool withMainWindow;
    bool shown;
};

void PrintTo(AbortVisibilityCase const& c, std::ostream* os)
{
    *os << c.name;
}

class PopupAbortButton : public ::testing::TestWithParam<AbortVisibilityCase>
{
};

TEST_P(PopupAbortButton, IsShownByStateAndMainWindow)
{
    const AbortVisibilityCase& c = GetParam();
    // Declared before the scope object, which clears the shared main window pointer before this
    // widget is destroyed.
    QWidget mainWindow;
    ScopedParentWindow parent(c.withMainWindow ? &mainWindow : nullptr);
    ProbePopup popup(ZelPopupBase::kNoTimeout, c.state);
    // The popup is never shown, so isVisible() would be false in each row; isHidden() tells
    // whether the button itself was hidden.
    EXPECT_EQ(!AbortButton(popup)->isHidden(), c.shown);
}

// Show and Hide ignore the main window; ShowIfModalAndExecuting is the one state whose result
// changes with it.
INSTANTIATE_TEST_SUITE_P(
    States, PopupAbortButton,
    ::testing::Values(AbortVisibilityCase{"ShowAlone", gui::EAbortPromptState::Show, false, true},
                      AbortVisibilityCase{"ShowWithMain", gui::EAbortPromptState::Show, true, true},
                      AbortVisibilityCase{"HideAlone", gui::EAbortPromptState::Hide, false, false},
                      AbortVisibilityCase{"HideWithMain", gui::EAbortPromptState::Hide, true, false},
                      AbortVisibilityCase{"ConditionalAlone", gui::EAbortPromptState::ShowIfModalAndExecuting, false,
                                          false},
                      AbortVisibilityCase{"ConditionalWithMain", gui::EAbortPromptState::ShowIfModalAndExecuting,
                                          true, true}),
    [](auto const& info) { return std::string(info.param.name); });

TEST(PopupBase, AbortButtonIsDisabledOnceAnAbortWasRequested)
{
    // Aborts are enabled first so that the request is accepted, which the assertion confirms. The
    // reset and the disabling afterwards undo both, since other prompts in the process see the
    // same request.
    ZelUserAbort::EnableUserAbort(true);
    ASSERT_TRUE(ZelUserAbort::RequestUserAbort());
    ProbePopup requested;
    EXPECT_FALSE(AbortButton(requested)->isEnabled());
    ZelUserAbort::UserAbortReset();
    ZelUserAbort::EnableUserAbort(false);

    ProbePopup fresh;
    EXPECT_TRUE(AbortButton(fresh)->isEnabled());
}

TEST(PopupBase, ConstructionMarksThePromptActiveAndShowsTheText)
{
    // The state is shared, so an earlier test may have left it Active; setting Initial makes sure
    // that the constructor caused the change.
    UIHelperBase::UserInputState(EUserInputState::Initial);
    ProbePopup popup;
    EXPECT_EQ(PromptState(), EUserInputState::Active);
    EXPECT_EQ(popup.findChild<QLabel*>("infoText")->text(), "Probe text");
    EXPECT_EQ(popup.objectName(), "ZelPopupBase");
    EXPECT_TRUE(popup.IsModal());
}

TEST(PopupBase, EmphasisChoosesTheIcon)
{
    const struct
    {
        EUIEmphasis emphasis;
        // A number that matches none of the named emphases, such as the 9 below, must give no
        // icon, just as None does.
        bool hasIcon;
    } cases[] = {{EUIEmphasis::None, false},     {EUIEmphasis::Information, true}, {EUIEmphasis::Warning, true},
                 {EUIEmphasis::Critical, true},  {EUIEmphasis::Question, true},    {EUIEmphasis(9), false}};
    for (const auto& c : cases)
    {
        ProbePopup popup(ZelPopupBase::kNoTimeout, gui::EAbortPromptState::Hide, {}, {}, {}, c.emphasis);
        const QPixmap icon = popup.findChild<QLabel*>("messageBoxIcon")->pixmap();
        EXPECT_EQ(!icon.isNull(), c.hasIcon) << "emphasis " << static_cast<int>(c.emphasis);
    }
}

TEST(PopupBase, WithoutTimeoutTheCountdownIsHiddenAndRejectIsRejected)
{
    ProbePopup popup;
    EXPECT_FALSE(popup.HasTimeout());
    ShowPrompt(popup);
    EXPECT_FALSE(popup.findChild<QLabel*>("countdown")->isVisible());
    QTest::keyClick(&popup, Qt::Key_Escape);
    EXPECT_FALSE(popup.isVisible());
    EXPECT_EQ(PromptState(), EUserInputState::ClosedUserRejected);
}

struct CountdownCase
{
    const char* name;
    unsigned int timeoutMs;
    // The distinct countdown texts in the order they appear, starting with the one present right
    // after the prompt is shown.
    std::vector<QString> texts;
};

void PrintTo(CountdownCase const& c, std::ostream* os)
{
    *os << c.name;
}

class PopupCountdown : public ::testing::TestWithParam<CountdownCase>
{
};

TEST_P(PopupCountdown, CountsDownAndEndsTimedOut)
{
    const CountdownCase& c = GetParam();
    // Prompt time runs five times faster than real time.
    ScaledClock fast(5);
    // Declared before the popup, so the faster clock is already in place when the timers start and
    // stays until the popup is destroyed.
    ClockOverride useFast(fast);
    ProbePopup popup(c.timeoutMs);
    ShowPrompt(popup);

    std::vector<QString> seen{CountdownText(popup)};
    while (popup.isVisible())
    {
        // Ends on a new text or on closing. If neither happens the assertion leaves the test, so
        // the loop cannot run forever.
        ASSERT_TRUE(WaitFor([&] { return !popup.isVisible() || CountdownText(popup) != seen.back(); }));
        // The wait may have ended because the prompt closed, so the text is compared again to keep
        // repeats out of the list.
        if (CountdownText(popup) != seen.back())
            seen.push_back(CountdownText(popup));
    }
    EXPECT_EQ(seen, c.texts);
    EXPECT_EQ(PromptState(), EUserInputState::TimedOut);
}

// The text shows whole seconds left, rounded down: 1500 ms starts at 1, and after one second the
// remaining 500 ms show as 0. With 5000 ms the end coincides with the step from 1 to 0, so no "0
// seconds" is expected. At five times the speed that row takes about one real second.
INSTANTIATE_TEST_SUITE_P(Timeouts, PopupCountdown,
                         ::testing::Values(CountdownCase{"OneAndAHalfSeconds", 1500,
                                                         {"Closing in 1 second...", "Closing in 0 seconds..."}},
                                           CountdownCase{"FiveSeconds", 5000,
                                                         {"Closing in 5 seconds...", "Closing in 4 seconds...",
                                                          "Closing in 3 seconds...", "Closing in 2 seconds...",
                                                          "Closing in 1 second..."}}),
                         [](auto const& info) { return std::string(info.param.name); });

TEST(PopupBase, ModalPromptRunByExecEndsByItsTimeOut)
{
    ScaledClock fast(5);
    ClockOverride useFast(fast);
    ProbePopup popup(2000);
    // exec() is called without ShowPrompt here, so the test has to start the timers itself.
    popup.InitPopupTimers();
    // A time-out and an operator's cancel both give Rejected; the shared prompt state is what
    // tells them apart.
    EXPECT_EQ(popup.exec(), QDialog::Rejected);
    EXPECT_EQ(PromptState(), EUserInputState::TimedOut);
}

TEST(PopupBase, ForeignTimerEventLeavesThePromptOpen)
{
    // A minute is long enough that the prompt's own time-out cannot close it during the test.
    ProbePopup popup(60000);
    ShowPrompt(popup);
    QTimerEvent foreign(987654);
    // sendEvent delivers before it returns, so the visibility can be checked at once.
    EXPECT_NO_THROW(QApplication::sendEvent(&popup, &foreign));
    EXPECT_TRUE(popup.isVisible());
    popup.reject();
}

TEST(PopupBase, AbortButtonWithoutSignalObjectDoesNothing)
{
    // The pointer is shared, so this holds only if tests that install a signal object clear it
    // again.
    ASSERT_EQ(UIHelperBase::m_UISignaler, nullptr);
    ProbePopup popup;
    ShowPrompt(popup);
    QTest::mouseClick(AbortButton(popup), Qt::LeftButton);
    EXPECT_TRUE(popup.isVisible());
    EXPECT_EQ(PromptState(), EUserInputState::Active);
    popup.reject();
}

TEST(PopupBase, AbortButtonRejectsAndAsksTheFrontEnd)
{
    CQtSignaler signaler;
    UIHelperBase::QtSignaler(signaler);
    QSignalSpy abortSpy(&signaler, &CQtSignaler::AbortTestSuite);
    QSignalSpy closeSpy(&signaler, qOverload<bool>(&CQtSignaler::CloseUserInput));

    {
        ProbePopup alone;
        ShowPrompt(alone);
        QTest::mouseClick(AbortButton(alone), Qt::LeftButton);
        EXPECT_FALSE(alone.isVisible());
        EXPECT_EQ(PromptState(), EUserInputState::ClosedUserRejected);
        // Without a main window the abort goes out as CloseUserInput(true) and AbortTestSuite
        // stays silent.
        ASSERT_EQ(closeSpy.count(), 1);
        EXPECT_EQ(closeSpy.at(0).at(0).toBool(), true);
        EXPECT_EQ(abortSpy.count(), 0);
    }
    {
        QWidget mainWindow;
        ScopedParentWindow parent(&mainWindow);
        ProbePopup withMain;
        ShowPrompt(withMain);
        QTest::mouseClick(AbortButton(withMain), Qt::LeftButton);
        EXPECT_FALSE(withMain.isVisible());
        // With a main window it is AbortTestSuite(false) instead; the close count is still the 1
        // from the prompt before.
        ASSERT_EQ(abortSpy.count(), 1);
        EXPECT_EQ(abortSpy.at(0).at(0).toBool(), false);
        EXPECT_EQ(closeSpy.count(), 1);
    }
    // The signal object is local to this test, so the shared pointer must not outlive it; a null
    // pointer is also what the test before this one asserts.
    UIHelperBase::m_UISignaler = nullptr;
}

TEST(PopupBase, TitleIsTheApplicationName)
{
    // The first name given in the process stays; this one unless another test came first.
    UIHelperBase::AppName(View("USB4 Compliance Bench"));
    // Rules out an empty name, with which the comparison of the title would prove little.
    ASSERT_STRNE(UIHelperBase::m_AppName, "");
    ProbePopup popup;
    EXPECT_EQ(popup.windowTitle(), QString::fromUtf8(UIHelperBase::m_AppName));
}

TEST(PopupBase, NextPromptOpensWhereTheOperatorMovedTheLastOne)
{
    QWidget mainWindow;
    mainWindow.setGeometry(100, 100, 600, 400);
    mainWindow.show();
    ASSERT_TRUE(WaitUntilExposed(mainWindow));
    ScopedParentWindow parent(&mainWindow);
    // Drops an offset left by an earlier prompt, so the one measured below comes from this drag.
    ZelPopupBase::ResetPosition();

    const QPoint offset(37, 53);
    {
        ProbePopup first;
        ShowPrompt(first);
        first.DragTo(mainWindow.frameGeometry().topLeft() + offset);
        first.accept();
        // Read while the first prompt still exists: the offset is kept by the class, not by the
        // closed dialog.
        EXPECT_EQ(ZelPopupBase::OffsetFromMain(), offset);
    }

    // Moving the main window separates a remembered offset from a remembered screen position.
    // Without window frames the first prompt sits at (137, 153), and the second must open at (197,
    // 193).
    mainWindow.move(160, 140);
    // The window system may carry out the move later, and the second prompt must not be placed
    // before that.
    ASSERT_TRUE(WaitFor([&] { return mainWindow.pos() == QPoint(160, 140); }));
    {
        ProbePopup second;
        ShowPrompt(second);
        EXPECT_EQ(second.pos(), mainWindow.frameGeometry().topLeft() + offset);
        second.reject();
    }

    ZelPopupBase::ResetPosition();
    EXPECT_EQ(ZelPopupBase::OffsetFromMain(), QPoint(0, 0));
}

} // namespace
