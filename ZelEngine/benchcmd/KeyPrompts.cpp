// The prompts answered with one key: yes/no and information, modal or modeless.
#include "benchcmd/PromptFrame.h"

#include "conformkit/state/AppState.h"
#include "groundwork/ConsoleInput.h"
#include "conformkit/log/LogFormats.h"
#include "conformkit/log/TextHelpers.h"
#include "conformkit/input/UIUpdate.h"
#include "groundwork/ProgramEnd.h"

#include <QTimer>

#include <memory>

namespace command_line_ui {

namespace {

// The yes/no choice line: bold green.
const CFormatInfo kChoiceFormat = MakeFormat({{0, 191, 0, 255}, kWhite, kBoldFontWeight, false, false, false});

KeySource TerminalKeys()
{
    return [] { return oss_query_getch(); };
}

StateSource CurrentState(CUserInputCmdLine* prompt)
{
    return [prompt] { return prompt->UserInputStateCurrent(); };
}

// Shows the prompt and removes it at once (modes that do not wait).
void ShowAndClose(CUserInputCmdLine* prompt)
{
    DoCloseUserInput(false);
    prompt->Unlock();
}

// Modal prompts that wait here, modeless ones that stay open, and the rest,
// which are shown and removed at once.
void Await(const PromptFrame& frame, bool waitHere, EUIMode mode, const KeyPoller& poller, std::uint32_t timeout)
{
    if (waitHere)
        WaitForAnswer(poller, timeout);
    else if (mode == EUIMode::Modeless)
        StartModelessWait(poller, timeout);
    else
        ShowAndClose(frame.Prompt());
}

void FailedKeyPrompt(const PromptFrame& frame)
{
    frame.Failed();
    DoCloseUserInput(false);
}

char KeyOf(const sv_wrapper& buttonText, char fallback)
{
    return buttonText.empty() ? fallback : buttonText[0];
}

} // namespace

void DoBooleanChoice(EUIMode mode, std::uint32_t timeout, const sv_wrapper& text, bool* returnValue,
                     const sv_wrapper& truePromptText, const sv_wrapper& falsePromptText, gui::EAbortPromptState,
                     const sv_wrapper&)
{
    PromptFrame frame;
    if (frame.Prompt() == nullptr)
        return;
    try {
        if (returnValue == nullptr) {
            frame.Fail();
            return;
        }
        frame.Start();
        LogHandlerStart("DoBooleanChoice", text);
        const char yesKey = KeyOf(truePromptText, 'y');
        const char noKey = KeyOf(falsePromptText, 'n');
        const CSafeString choice = RichText(
            kChoiceFormat,
            CFormattedString(" %c(%s) / %c(%s): ", yesKey, truePromptText, noKey, falsePromptText), true);
        PrintCommands(frame.StatusArea().ConstructDialogCreateCmds(CSafeString(text) + choice));
        FlushOutput(true);
        Await(frame, mode == EUIMode::Modal, mode,
               MakeYesNoPoller(TerminalKeys(), CurrentState(frame.Prompt()), yesKey, noKey, returnValue), timeout);
    } catch (const std::exception&) {
        FailedKeyPrompt(frame);
    }
}

void DoShowInfo(EUIMode mode, std::uint32_t timeout, const sv_wrapper& text, bool canClose, const sv_wrapper&,
                EUIEmphasis, gui::EAbortPromptState, const sv_wrapper&)
{
    PromptFrame frame;
    if (frame.Prompt() == nullptr)
        return;
    try {
        frame.Start();
        LogHandlerStart("DoShowInfo", text);
        const bool waitHere = mode == EUIMode::Modal && canClose;
        std::string shown(text.view());
        if (!shown.empty() && shown.back() == '\n')
            shown.pop_back();
        if (waitHere)
            shown += "\nPress any key to continue...";
        PrintCommands(frame.StatusArea().ConstructDialogCreateCmds(shown));
        Await(frame, waitHere, mode, MakeAnyKeyPoller(TerminalKeys(), CurrentState(frame.Prompt())), timeout);
    } catch (const std::exception&) {
        FailedKeyPrompt(frame);
    }
}

void WaitForAnswer(const KeyPoller& poller, std::uint32_t timeout)
{
    std::lock_guard lock(m_sWaitMutex);
    CUserInputCmdLine* prompt = ConsolePrompt();
    if (prompt == nullptr)
        return;
    prompt->Timer(nullptr);
    // Stays installed after the wait, until the prompt is closed.
    prompt->ExitKeyFunc(poller);
    // A signal asks the program to stop: no answer is waited for then.
    const EUserInputState ended =
        WaitForKey(poller, timeout, NoKeyCanCome, [] { return program_end::StopSignal() != 0; });
    if (ended == EUserInputState::ClosedInSoftware || ended == EUserInputState::TimedOut)
        StopIfTerminalGone();
    prompt->UserInputState(ended);
    prompt->Timer(nullptr);
    PrintConsoleText("\n");
}

void StartModelessWait(const KeyPoller& poller, std::uint32_t timeout)
{
    CUserInputCmdLine* prompt = ConsolePrompt();
    if (prompt == nullptr)
        return;
    prompt->Timer(nullptr);
    if (timeout != kNoTimeout) {
        auto owned = std::make_unique<QTimer>();
        QTimer* timer = owned.get();
        prompt->Timer(owned.release()); // the prompt object disposes of it
        QObject::connect(timer, &QTimer::timeout, timer,
                         [prompt] { prompt->UserInputState(EUserInputState::TimedOut); }, Qt::DirectConnection);
        timer->setSingleShot(true);
        timer->start(static_cast<int>(std::min<std::uint32_t>(timeout, INT32_MAX)));
    }
    PrintConsoleText("");
    prompt->ExitKeyFunc(poller);
}

} // namespace command_line_ui
