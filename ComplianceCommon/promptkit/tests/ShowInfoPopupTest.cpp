#include "PromptTestSupport.h"
#include "promptkit/ShowInfoPopup.h"

#include <QDialogButtonBox>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace prompttest;

namespace {

QDialogButtonBox* Buttons(QDialog& dialog)
{
    return dialog.findChild<QDialogButtonBox*>("dialogButtons");
}

TEST(ShowInfoPopup, WithoutCloseButtonEscapeAndCloseAreIgnored)
{
    ZelShowInfoPopup popup(EUIMode::Modal, 400, View("Please wait"), false, {}, EUIEmphasis::Information,
                           gui::EAbortPromptState::Show, {});
    ShowPrompt(popup);
    EXPECT_FALSE(Buttons(popup)->isVisible());
    EXPECT_EQ(popup.findChild<QPushButton*>("testSuiteAbortButton")->focusPolicy(), Qt::NoFocus);

    QTest::keyClick(&popup, Qt::Key_Escape);
    EXPECT_TRUE(popup.isVisible());
    EXPECT_FALSE(popup.close());
    EXPECT_TRUE(popup.isVisible());
    EXPECT_EQ(PromptState(), EUserInputState::Active);

    ASSERT_TRUE(WaitUntilClosed(popup));
    EXPECT_EQ(PromptState(), EUserInputState::TimedOut);
}

TEST(ShowInfoPopup, CloseButtonCarriesTheCloseTextAndAccepts)
{
    ZelShowInfoPopup popup(EUIMode::Modal, ZelPopupBase::kNoTimeout, View("Done"), true, View("Got it"),
                           EUIEmphasis::None, gui::EAbortPromptState::Hide, {});
    ShowPrompt(popup);
    const auto buttons = Buttons(popup)->buttons();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons.front()->text(), "Got it");
    EXPECT_TRUE(buttons.front()->isEnabled());
    QTest::mouseClick(buttons.front(), Qt::LeftButton);
    ASSERT_TRUE(WaitUntilClosed(popup));
    EXPECT_EQ(PromptState(), EUserInputState::ClosedUserAccepted);
}

TEST(ShowInfoPopup, WithCloseButtonEscapeRejects)
{
    ZelShowInfoPopup popup(EUIMode::Modal, ZelPopupBase::kNoTimeout, View("Done"), true, {}, EUIEmphasis::Warning,
                           gui::EAbortPromptState::Hide, {});
    ShowPrompt(popup);
    EXPECT_EQ(Buttons(popup)->buttons().front()->text(), "Ok");
    QTest::keyClick(&popup, Qt::Key_Escape);
    EXPECT_FALSE(popup.isVisible());
    EXPECT_EQ(PromptState(), EUserInputState::ClosedUserRejected);
}

TEST(ShowInfoPopup, ClosedByTheProgramWithoutCloseButton)
{
    ZelShowInfoPopup popup(EUIMode::Modeless, ZelPopupBase::kNoTimeout, View("Working"), false, {},
                           EUIEmphasis::None, gui::EAbortPromptState::Hide, {});
    ShowPrompt(popup);
    popup.reject();
    EXPECT_FALSE(popup.isVisible());
    EXPECT_EQ(PromptState(), EUserInputState::ClosedUserRejected);
}

} // namespace
