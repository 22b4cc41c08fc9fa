/*
 * Reduces the selection of the shared list popup to one index: the base reports the selected rows,
 * and acceptance writes the first of them to the caller's int, which must outlive the prompt.
 */
#include "promptkit/SelectItemPopup.h"

#include "groundwork/DoThrow.h"

ZelSelectItemPopup::ZelSelectItemPopup(EUIMode mode, unsigned int timeout, sv_wrapper const& text,
                                       std::vector<CSafeString> const& items, int* returnValue,
                                       sv_wrapper const& acceptPromptText, sv_wrapper const& rejectPromptText,
                                       gui::EAbortPromptState showAbortTestSuitePrompt,
                                       sv_wrapper const& abortTestSuitePromptText)
    : ZelSelectPopupBase(mode, timeout, text, items, false, acceptPromptText, rejectPromptText,
                         showAbortTestSuitePrompt, abortTestSuitePromptText)
    , m_ReturnValue(returnValue)
{
    if (returnValue == nullptr)
        DoThrow<ZelException>("\n%s(%d): %s:\nSelect Item Popup Initialization Failure: no return value address provided!",
                              __FILE__, __LINE__, "ZelSelectItemPopup");
}

EUserInputState ZelSelectItemPopup::RecordUserInput()
{
    const std::vector<int> rows = SelectedRows();
    // Selected rows 2 and 5 would give 2; with no row selected the result is -1, and the prompt
    // still counts as accepted.
    m_ChosenIndex = rows.empty() ? -1 : rows.front();
    *m_ReturnValue = m_ChosenIndex;
    return EUserInputState::ClosedUserAccepted;
}
