#pragma once

#include "groundwork/SafeString.h"
#include "groundwork/UIEnums.h"

// First step of a test library's suite initialisation: flushes pending output,
// so a user abort requested meanwhile surfaces here as ZelUserAbort.
void Common_InitTestSuite(const char* title, char* text);

// Logs a diagnostic of the driver-switching library and, in the window, shows it
// unless another prompt is open.
void UniversalDisplayDiagnostic(const basic_sv_wrapper<char>& message, EUIEmphasis emphasis);
