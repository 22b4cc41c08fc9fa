#pragma once

#include "groundwork/SafeString.h"
#include "groundwork/UIEnums.h"

// The abort button a prompt gets, decided before the dialog is built: shown
// (with its text) or hidden. Never the conditional state.
struct AbortPrompt
{
    gui::EAbortPromptState state;
    CSafeString text;
};

// Shown: an empty text becomes "Abort Test Suite" while a suite executes, else
// "Abort". Shown only when modal and executing: as shown or hidden by those.
// Any other state is refused with a ZelException naming it.
AbortPrompt ResolveAbortPrompt(gui::EAbortPromptState requested, sv_wrapper const& text, bool modal,
                               bool suiteExecuting);
