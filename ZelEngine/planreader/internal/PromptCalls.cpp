#include "internal/PromptCalls.h"

#include "conformkit/state/AppState.h"
#include "conformkit/input/UserInput.h"

namespace
{

constexpr auto kModal = EUIMode::Modal;
constexpr auto kAbortButton = gui::EAbortPromptState::ShowIfModalAndExecuting;

CUserInput& Input()
{
    return *CAppState::UserInput();
}

} // namespace

void PromptShowInfo(std::uint32_t timeout, const CSafeString& text, const CSafeString& button, EUIEmphasis emphasis)
{
    Input().ShowInfo(kModal, timeout, text, true, button, emphasis, kAbortButton, sv_wrapper());
}

void PromptBooleanChoice(std::uint32_t timeout, const CSafeString& text, bool* answer, const CSafeString& yes,
                         const CSafeString& no)
{
    Input().BooleanChoice(kModal, timeout, text, answer, yes, no, kAbortButton, sv_wrapper());
}

void PromptGetInteger(std::uint32_t timeout, const CSafeString& text, const CSafeString& caption,
                      std::uintptr_t* value, ENumericBase base, bool initialize, std::uint64_t max, std::uint64_t min)
{
    Input().GetInteger(kModal, timeout, text, caption, value, base, initialize, max, min, sv_wrapper(), sv_wrapper(),
                       kAbortButton, sv_wrapper());
}

void PromptEnableInput()
{
    if (CAppState::UserInputEnabled())
        Input().EnableInput();
}

void PromptCloseDialog()
{
    if (CAppState::UserInputEnabled())
        Input().CloseAfterCall();
}

bool PromptTimedOut()
{
    return Input().TimedOut();
}

bool PromptReturnedResult()
{
    return Input().ReturnedResult();
}

bool PromptClosedEarly()
{
    return Input().ClosedEarly();
}
