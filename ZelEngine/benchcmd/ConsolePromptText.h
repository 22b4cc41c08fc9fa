#pragma once
// The texts and answer checks of the console prompts, free of any terminal, so
// that every rule about what an operator may type is testable on its own.
#include "groundwork/SafeString.h"
#include "groundwork/UIEnums.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace command_line_ui {

// The only maximum that means "no upper bound".
inline constexpr std::uint64_t kNoUpperBound = UINT64_MAX;

// The prompt's body: message, caption and the accepted range.
CSafeString BuildPromptText(const sv_wrapper& message, const sv_wrapper& caption, std::uint64_t maximum,
                            std::uint64_t minimum, ENumericBase base);

// Why a typed line is no number; none when it is one.
enum class ENumberProblem {
    None,
    NoDigits,   // nothing readable at the start
    OutOfRange, // more than 64 bits
    Malformed,  // a sign, or something after the number
};

struct ParsedNumber {
    std::uint64_t value = 0;
    ENumberProblem problem = ENumberProblem::None;
};

// Reads one unsigned number that fills the whole line (blanks around it are
// fine; base 16 allows a "0x" prefix). Signs are refused: strtoull would turn
// "-1" into the largest value.
ParsedNumber ParseNumber(const sv_wrapper& line, ENumericBase base);

// The outcome of one line typed at an integer prompt.
struct IntegerAnswer {
    bool accepted = false;
    std::uint64_t value = 0;
    ENumberProblem problem = ENumberProblem::None;
    CSafeString reason; // shown before the next prompt line when not accepted
};
IntegerAnswer CheckIntegerAnswer(const sv_wrapper& line, ENumericBase base, std::uint64_t maximum,
                                 std::uint64_t minimum);

// The prompt line after a refused answer.
CSafeString RetryPromptLine(const sv_wrapper& reason);

// The list of a choice prompt: the message, then "n - item" per item.
CSafeString BuildItemList(const sv_wrapper& message, const std::vector<CSafeString>& items);

// A selection of several items: numbers 1..itemCount separated by blanks.
// True with the sorted, 0-based, distinct indices; false with `error` set
// (possibly empty) when the text is no valid selection. An empty text gives
// false and leaves `error` alone.
bool ParseSelection(const sv_wrapper& text, CSafeString& error, std::size_t itemCount,
                    std::vector<std::int32_t>& indices);

} // namespace command_line_ui
