#include "promptkit/ShowInfoPopup.h"

#include "internal/PopupBaseForm.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QPushButton>

#include <memory>

ZelShowInfoPopup::ZelShowInfoPopup(EUIMode mode, unsigned int timeout, sv_wrapper const& text, bool canClose,
                                   sv_wrapper const& closePromptText, EUIEmphasis emphasis,
                                   gui::EAbortPromptState showAbortTestSuitePrompt,
                                   sv_wrapper const& abortTestSuitePromptText)
    : ZelPopupBase(mode, timeout, text, closePromptText, sv_wrapper(), emphasis, showAbortTestSuitePrompt,
                   abortTestSuitePromptText)
    , m_CanClose(canClose)
{
    CollapseSpacerBelowText();
    Ui_ZelPopupBase& form = Form();
    if (m_CanClose)
    {
        form.dialogButtons->button(QDialogButtonBox::Ok)->setEnabled(true);
        // The box gives up a removed button without destroying it.
        std::unique_ptr<QPushButton> cancel(form.dialogButtons->button(QDialogButtonBox::Cancel));
        form.dialogButtons->removeButton(cancel.get());
    }
    else
    {
        CollapseSpacerBelowPlaceholder();
        form.dialogButtons->hide();
        form.testSuiteAbortButton->setFocusPolicy(Qt::NoFocus);
        form.testSuiteAbortButton->clearFocus();
    }
}

EUserInputState ZelShowInfoPopup::RecordUserInput()
{
    return EUserInputState::ClosedUserAccepted;
}

void ZelShowInfoPopup::closeEvent(QCloseEvent* event)
{
    if (m_CanClose)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

void ZelShowInfoPopup::keyPressEvent(QKeyEvent* event)
{
    if (!m_CanClose && event->matches(QKeySequence::Cancel))
    {
        event->accept();
        return;
    }
    ZelPopupBase::keyPressEvent(event);
}
