#include "promptkit/SelectMultipleItemsPopup.h"

#include "groundwork/DoThrow.h"

std::vector<int> ZelSelectMultipleItemsPopup::m_SelectedItems;

ZelSelectMultipleItemsPopup::ZelSelectMultipleItemsPopup(EUIMode mode, unsigned int timeout, sv_wrapper const& text,
                                                         std::vector<CSafeString> const& items,
                                                         std::vector<int>** returnValues,
                                                         sv_wrapper const& acceptPromptText,
                                                         sv_wrapper const& rejectPromptText,
                                                         gui::EAbortPromptState showAbortTestSuitePrompt,
                                                         sv_wrapper const& abortTestSuitePromptText)
    : ZelSelectPopupBase(mode, timeout, text, items, true, acceptPromptText, rejectPromptText,
                         showAbortTestSuitePrompt, abortTestSuitePromptText)
{
    m_SelectedItems.clear();
    if (returnValues == nullptr)
        DoThrow<ZelException>("\n%s(%d): %s:\nSelect Multiple Items Popup Initialization Failure: no return value address provided!",
                              __FILE__, __LINE__, "ZelSelectMultipleItemsPopup");
    *returnValues = &m_SelectedItems;
}

EUserInputState ZelSelectMultipleItemsPopup::RecordUserInput()
{
    const std::vector<int> rows = SelectedRows();
    m_SelectedItems.insert(m_SelectedItems.end(), rows.begin(), rows.end());
    return EUserInputState::ClosedUserAccepted;
}
