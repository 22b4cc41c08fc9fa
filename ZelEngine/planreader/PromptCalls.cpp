#include "PromptCalls.h"

#include "AppState.h"
#include "QtSignaler.h"
#include "UIHelperBase.h"
#include "UIUpdate.h"
#include "UserInput.h"

namespace
{

constexpr auto kModal = EUIMode::Modal;
constexpr auto kAbortButton = gui::EAbortPromptState::ShowIfModalAndExecuting;

template <typename U>
concept HasPromptOperations = requires(U& input, bool* answer) {
    input.BooleanChoice(kModal, std::uint32_t{}, sv_wrapper(), answer, sv_wrapper(), sv_wrapper(), kAbortButton,
                        sv_wrapper());
    input.TimedOut();
};

bool IsClosedEarly(EUserInputState state)
{
    return state == EUserInputState::ClosedUserAccepted || state == EUserInputState::ClosedUserRejected ||
           state == EUserInputState::TimedOut;
}

// Where the prompt object does not offer the prompt operations, the signal object is asked
// directly, as the prompt object itself does on the main thread, and the outcome is read from
// the shared prompt state.
template <typename U>
struct SPrompts {
    static U& Input() { return *static_cast<U*>(CAppState::UserInput()); }
    static EUserInputState LastState() { return UIHelperBase::UserInputState().load(); }

    static void ShowInfo(std::uint32_t timeout, const CSafeString& text, const CSafeString& button,
                         EUIEmphasis emphasis)
    {
        if constexpr (HasPromptOperations<U>) {
            Input().ShowInfo(kModal, timeout, text, true, button, emphasis, kAbortButton, sv_wrapper());
        } else {
            Input();
            FlushOutput(false);
            emit CAppState::QtSignaler()->ShowInfo(kModal, timeout, text, true, button, emphasis,
                                                   kAbortButton, sv_wrapper());
        }
    }
    static void BooleanChoice(std::uint32_t timeout, const CSafeString& text, bool* answer, const CSafeString& yes,
                              const CSafeString& no)
    {
        if constexpr (HasPromptOperations<U>) {
            Input().BooleanChoice(kModal, timeout, text, answer, yes, no, kAbortButton, sv_wrapper());
        } else {
            Input();
            FlushOutput(false);
            emit CAppState::QtSignaler()->BooleanChoice(kModal, timeout, text, answer, yes, no, kAbortButton,
                                                        sv_wrapper());
        }
    }
    static void GetInteger(std::uint32_t timeout, const CSafeString& text, const CSafeString& caption,
                           std::uintptr_t* value, ENumericBase base, bool initialize, std::uint64_t max,
                           std::uint64_t min)
    {
        if constexpr (HasPromptOperations<U>) {
            Input().GetInteger(kModal, timeout, text, caption, value, base, initialize, max, min, sv_wrapper(),
                               sv_wrapper(), kAbortButton, sv_wrapper());
        } else {
            Input();
            FlushOutput(false);
            emit CAppState::QtSignaler()->GetInteger(kModal, timeout, text, caption, value, base, initialize, max, min,
                                                     sv_wrapper(), sv_wrapper(), kAbortButton, sv_wrapper());
        }
    }
    static void EnableInput()
    {
        if constexpr (requires(U& input) { input.EnableInput(); }) {
            if (CAppState::UserInputEnabled())
                Input().EnableInput();
        }
    }
    static bool TimedOut()
    {
        if constexpr (HasPromptOperations<U>)
            return Input().TimedOut();
        else
            return LastState() == EUserInputState::TimedOut;
    }
    static bool ReturnedResult()
    {
        if constexpr (HasPromptOperations<U>)
            return Input().ReturnedResult();
        else
            return LastState() == EUserInputState::ClosedUserAccepted;
    }
    static bool ClosedEarly()
    {
        if constexpr (HasPromptOperations<U>)
            return Input().ClosedEarly();
        else
            return IsClosedEarly(LastState());
    }
};

using Prompts = SPrompts<CUserInput>;

} // namespace

void PromptShowInfo(std::uint32_t timeout, const CSafeString& text, const CSafeString& button, EUIEmphasis emphasis)
{
    Prompts::ShowInfo(timeout, text, button, emphasis);
}

void PromptBooleanChoice(std::uint32_t timeout, const CSafeString& text, bool* answer, const CSafeString& yes,
                         const CSafeString& no)
{
    Prompts::BooleanChoice(timeout, text, answer, yes, no);
}

void PromptGetInteger(std::uint32_t timeout, const CSafeString& text, const CSafeString& caption,
                      std::uintptr_t* value, ENumericBase base, bool initialize, std::uint64_t max, std::uint64_t min)
{
    Prompts::GetInteger(timeout, text, caption, value, base, initialize, max, min);
}

void PromptEnableInput()
{
    Prompts::EnableInput();
}

void PromptCloseDialog()
{
    if (CAppState::UserInputEnabled())
        CAppState::UserInput()->CloseDialogImpl(false);
}

bool PromptTimedOut()
{
    return Prompts::TimedOut();
}

bool PromptReturnedResult()
{
    return Prompts::ReturnedResult();
}

bool PromptClosedEarly()
{
    return Prompts::ClosedEarly();
}
