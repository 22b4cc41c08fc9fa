#pragma once

#include "promptkit/PopupBase.h"

#include <vector>

class ZelSelectItems;

// Common part of the single- and multiple-choice prompts: the item list in
// place of the placeholder and the rules for Ok.
class ZelSelectPopupBase : public ZelPopupBase
{
    Q_OBJECT

public:
    ZelSelectPopupBase(EUIMode mode, unsigned int timeout, sv_wrapper const& text,
                       std::vector<CSafeString> const& items, bool multipleSelection,
                       sv_wrapper const& acceptPromptText, sv_wrapper const& rejectPromptText,
                       gui::EAbortPromptState showAbortTestSuitePrompt, sv_wrapper const& abortTestSuitePromptText);

    void done(int result) override;
    ZelSelectItems* ItemList() const { return m_ItemList; }

protected:
    int CustomWidgetWidth() override;
    // Rows of the selected items, lowest first.
    std::vector<int> SelectedRows() const;

private slots:
    void ItemListActivated();
    void SomethingSelected(bool selected);

private:
    ZelSelectItems* m_ItemList = nullptr;
    bool m_SomethingSelected = false;
    bool m_AcceptOnActivation;
    bool m_SelectionRequired;
};
