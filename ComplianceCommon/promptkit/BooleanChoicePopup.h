#pragma once

#include "promptkit/PopupBase.h"

// Yes/no prompt with button texts of the caller's choosing; both buttons accept,
// the clicked one decides the answer.
class ZelBooleanChoicePopup : public ZelPopupBase
{
    Q_OBJECT

public:
    ZelBooleanChoicePopup(EUIMode mode, unsigned int timeout, sv_wrapper const& text, bool* returnValue,
                          sv_wrapper const& truePromptText, sv_wrapper const& falsePromptText,
                          gui::EAbortPromptState showAbortTestSuitePrompt,
                          sv_wrapper const& abortTestSuitePromptText);

protected:
    void HandleDialogButtonClick(QAbstractButton* button) override;
    EUserInputState RecordUserInput() override;
    EUserInputState SetRejectState() override;

private:
    bool* m_ReturnValue;
    bool m_Answer;
    CSafeString m_TrueText;
    CSafeString m_FalseText;
};
