#pragma once

#include "PopupBase.h"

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
    (void)QTest::qWaitForWindowExposed(&dialog);
}

inline void ShowDialog(QDialog& dialog)
{
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    (void)QTest::qWaitForWindowExposed(&dialog);
}

// Runs the event loop until the dialog has closed, for at most a few seconds.
inline bool WaitUntilClosed(QDialog& dialog, int limitMs = 10000)
{
    return QTest::qWaitFor([&] { return !dialog.isVisible(); }, limitMs);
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
