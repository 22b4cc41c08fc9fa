#pragma once

#include "promptkit/PopupBase.h"

// Information message. Without a close button it ends only by its time-out,
// the abort button, or when the program closes it.
class ZelShowInfoPopup : public ZelPopupBase
{
    Q_OBJECT

public:
    ZelShowInfoPopup(EUIMode mode, unsigned int timeout, sv_wrapper const& text, bool canClose,
                     sv_wrapper const& closePromptText, EUIEmphasis emphasis,
                     gui::EAbortPromptState showAbortTestSuitePrompt, sv_wrapper const& abortTestSuitePromptText);

protected:
    EUserInputState RecordUserInput() override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_CanClose;
};
