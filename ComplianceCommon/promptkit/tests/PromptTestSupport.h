#pragma once

#include "promptkit/PopupBase.h"
#include "renderer/EventWait.h"

#include <QApplication>
#include <QTest>

#include <string>

namespace prompttest {

// A text view that stays valid for the test: string literals only.
inline sv_wrapper View(char const* text)
{
    return sv_wrapper(text);
}

// Shows the dialog as the front end would (timers first when it has a time-out)
// and waits until the window system has it on screen and active.
inline void ShowPrompt(ZelPopupBase& dialog)
{
    if (dialog.HasTimeout())
        dialog.InitPopupTimers();
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    (void)WaitUntilExposed(dialog);
}

inline void ShowDialog(QDialog& dialog)
{
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    (void)WaitUntilExposed(dialog);
}

inline bool WaitUntilClosed(QDialog& dialog)
{
    return WaitFor([&] { return !dialog.isVisible(); });
}

inline EUserInputState PromptState()
{
    return UIHelperBase::UserInputState();
}

// Sets the main window of the prompts for one test and clears it afterwards.
class ScopedParentWindow
{
public:
    explicit ScopedParentWindow(QWidget* window) { ZelPopupBase::ParentWindow(window); }
    ~ScopedParentWindow()
    {
        ZelPopupBase::ParentWindow(nullptr);
        ZelPopupBase::ResetPosition();
    }
    ScopedParentWindow(ScopedParentWindow const&) = delete;
    ScopedParentWindow& operator=(ScopedParentWindow const&) = delete;
};

} // namespace prompttest
