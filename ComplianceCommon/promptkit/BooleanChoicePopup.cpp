#include "promptkit/BooleanChoicePopup.h"

#include "internal/PopupBaseForm.h"
#include "groundwork/DoThrow.h"

#include <QDialogButtonBox>
#include <QPushButton>

ZelBooleanChoicePopup::ZelBooleanChoicePopup(EUIMode mode, unsigned int timeout, sv_wrapper const& text,
                                             bool* returnValue, sv_wrapper const& truePromptText,
                                             sv_wrapper const& falsePromptText,
                                             gui::EAbortPromptState showAbortTestSuitePrompt,
                                             sv_wrapper const& abortTestSuitePromptText)
    : ZelPopupBase(mode, timeout, text, sv_wrapper(), sv_wrapper(), EUIEmphasis::None, showAbortTestSuitePrompt,
                   abortTestSuitePromptText)
    , m_ReturnValue(returnValue)
    , m_Answer(returnValue != nullptr && *returnValue)
    , m_TrueText(ToSafeString(TextOr(truePromptText, "Yes")))
    , m_FalseText(ToSafeString(TextOr(falsePromptText, "No")))
{
    if (returnValue == nullptr)
        DoThrow<ZelException>("\n%s(%d): %s:\nBoolean Choice Popup Initialization Failure: no return value address provided!",
                              __FILE__, __LINE__, "ZelBooleanChoicePopup");

    CollapseSpacerBelowText();

    QDialogButtonBox* box = Form().dialogButtons;
    box->clear();
    QPushButton* trueButton = box->addButton(ToQString(m_TrueText), QDialogButtonBox::YesRole);
    QPushButton* falseButton = box->addButton(ToQString(m_FalseText), QDialogButtonBox::YesRole);
    if (m_Answer)
    {
        trueButton->setFocus();
    }
    else
    {
        falseButton->setDefault(true);
        falseButton->setFocus();
    }
    box->setCenterButtons(true);
}

void ZelBooleanChoicePopup::HandleDialogButtonClick(QAbstractButton* button)
{
    const QString clicked = button->text();
    if (clicked == ToQString(m_TrueText))
        m_Answer = true;
    else if (clicked == ToQString(m_FalseText))
        m_Answer = false;
}

EUserInputState ZelBooleanChoicePopup::RecordUserInput()
{
    *m_ReturnValue = m_Answer;
    return EUserInputState::ClosedUserAccepted;
}

EUserInputState ZelBooleanChoicePopup::SetRejectState()
{
    // A prompt ended without a choice answers "no"; its state still tells how it ended.
    m_Answer = false;
    *m_ReturnValue = false;
    return ZelPopupBase::SetRejectState();
}
