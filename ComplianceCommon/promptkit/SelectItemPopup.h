#pragma once

#include "promptkit/SelectPopupBase.h"

// Choice of one item; double click or Enter on an item answers at once.
class ZelSelectItemPopup : public ZelSelectPopupBase
{
    Q_OBJECT

public:
    ZelSelectItemPopup(EUIMode mode, unsigned int timeout, sv_wrapper const& text,
                       std::vector<CSafeString> const& items, int* returnValue, sv_wrapper const& acceptPromptText,
                       sv_wrapper const& rejectPromptText, gui::EAbortPromptState showAbortTestSuitePrompt,
                       sv_wrapper const& abortTestSuitePromptText);

protected:
    EUserInputState RecordUserInput() override;

private:
    int* m_ReturnValue;
    int m_ChosenIndex = -1;
};
