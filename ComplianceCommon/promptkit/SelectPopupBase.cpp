#include "promptkit/SelectPopupBase.h"

#include "internal/PopupBaseForm.h"
#include "promptkit/SelectItems.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>

ZelSelectPopupBase::ZelSelectPopupBase(EUIMode mode, unsigned int timeout, sv_wrapper const& text,
                                       std::vector<CSafeString> const& items, bool multipleSelection,
                                       sv_wrapper const& acceptPromptText, sv_wrapper const& rejectPromptText,
                                       gui::EAbortPromptState showAbortTestSuitePrompt,
                                       sv_wrapper const& abortTestSuitePromptText)
    : ZelPopupBase(mode, timeout, text, acceptPromptText, rejectPromptText, EUIEmphasis::None, showAbortTestSuitePrompt,
                   abortTestSuitePromptText)
    , m_AcceptOnActivation(!multipleSelection)
    , m_SelectionRequired(!multipleSelection)
{
    m_ItemList = new ZelSelectItems(items, multipleSelection, this);
    ReplacePlaceholder(m_ItemList);
    Form().dialogButtons->button(QDialogButtonBox::Ok)->setEnabled(multipleSelection);
    connect(m_ItemList, &ZelSelectItems::SelectionChosen, this, &ZelSelectPopupBase::ItemListActivated);
    connect(m_ItemList, &ZelSelectItems::SomethingSelected, this, &ZelSelectPopupBase::SomethingSelected);
}

void ZelSelectPopupBase::SomethingSelected(bool selected)
{
    m_SomethingSelected = selected;
    Form().dialogButtons->button(QDialogButtonBox::Ok)->setEnabled(selected || !m_SelectionRequired);
}

void ZelSelectPopupBase::ItemListActivated()
{
    if (m_AcceptOnActivation)
        accept();
}

void ZelSelectPopupBase::done(int result)
{
    if (result == QDialog::Accepted && m_SelectionRequired && !m_SomethingSelected)
        return;
    ZelPopupBase::done(result);
}

int ZelSelectPopupBase::CustomWidgetWidth()
{
    return m_ItemList->InitListSize().width();
}

std::vector<int> ZelSelectPopupBase::SelectedRows() const
{
    std::vector<int> rows;
    QListWidget* list = m_ItemList->ListWidget();
    for (QListWidgetItem const* item : list->selectedItems())
        rows.push_back(list->row(item));
    std::ranges::sort(rows);
    return rows;
}
