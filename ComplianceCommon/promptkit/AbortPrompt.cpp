#include "promptkit/AbortPrompt.h"

#include "promptkit/PromptText.h"
#include "groundwork/DoThrow.h"

AbortPrompt ResolveAbortPrompt(gui::EAbortPromptState requested, sv_wrapper const& text, bool modal,
                               bool suiteExecuting)
{
    bool show = false;
    switch (requested)
    {
    case gui::EAbortPromptState::Show:
        show = true;
        break;
    case gui::EAbortPromptState::Hide:
        break;
    case gui::EAbortPromptState::ShowIfModalAndExecuting:
        show = modal && suiteExecuting;
        break;
    default:
        DoThrow<ZelException>("Unexpected Popup Abort Button state: %d", static_cast<int>(requested));
    }
    if (!show)
        return {gui::EAbortPromptState::Hide, CSafeString(text)};
    if (IsSupplied(text))
        return {gui::EAbortPromptState::Show, CSafeString(text)};
    return {gui::EAbortPromptState::Show, CSafeString(suiteExecuting ? "Abort Test Suite" : "Abort")};
}
