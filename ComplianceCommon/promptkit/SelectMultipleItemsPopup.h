#pragma once

#include "promptkit/SelectPopupBase.h"

// Choice of any number of items. The answer is one list shared by all such
// prompts of the process: the next one empties it, so callers copy it first.
class ZelSelectMultipleItemsPopup : public ZelSelectPopupBase
{
    Q_OBJECT

public:
    ZelSelectMultipleItemsPopup(EUIMode mode, unsigned int timeout, sv_wrapper const& text,
                                std::vector<CSafeString> const& items, std::vector<int>** returnValues,
                                sv_wrapper const& acceptPromptText, sv_wrapper const& rejectPromptText,
                                gui::EAbortPromptState showAbortTestSuitePrompt,
                                sv_wrapper const& abortTestSuitePromptText);

protected:
    EUserInputState RecordUserInput() override;

private:
    static std::vector<int> m_SelectedItems;
};
