#pragma once
// The prompts that suite nodes raise, all modal, with the abort button shown while a suite
// runs, and the outcome of the last one.

#include <cstdint>

#include "groundwork/SafeString.h"
#include "groundwork/UIEnums.h"

inline constexpr std::uint32_t kNoTimeout = 0xFFFFFFFF;

void PromptShowInfo(std::uint32_t timeout, const CSafeString& text, const CSafeString& button,
                    EUIEmphasis emphasis = EUIEmphasis::None);
void PromptBooleanChoice(std::uint32_t timeout, const CSafeString& text, bool* answer, const CSafeString& yes,
                         const CSafeString& no);
void PromptGetInteger(std::uint32_t timeout, const CSafeString& text, const CSafeString& caption,
                      std::uintptr_t* value, ENumericBase base, bool initialize, std::uint64_t max,
                      std::uint64_t min);
void PromptEnableInput();
void PromptCloseDialog();

// The last prompt ended by its time-out.
bool PromptTimedOut();
// The operator accepted the last prompt.
bool PromptReturnedResult();
// The last prompt ended by the operator's answer, rejection or the time-out.
bool PromptClosedEarly();
