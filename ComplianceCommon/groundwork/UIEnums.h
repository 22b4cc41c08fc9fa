#pragma once

#include <cstdint>
#include <string_view>

// How the front end runs a prompt dialog. Every non-zero value is modeless.
enum class EUIMode : std::int32_t {
    Modal = 0,
    Modeless = 1,
};

// The icon of an information prompt.
enum class EUIEmphasis : std::int32_t {
    None = 0,
    Information = 1,
    Warning = 2,
    Critical = 3,
    Question = 4,
};

namespace gui {

// Whether a prompt shows the button that aborts the test suite. The prompt
// interface resolves ShowIfModalAndExecuting before a dialog is built.
enum class EAbortPromptState : std::int32_t {
    Show = 0,
    Hide = 1,
    ShowIfModalAndExecuting = 2,
};

} // namespace gui

// The number base of an integer prompt; anything but Hexadecimal is decimal.
enum class ENumericBase : std::int32_t {
    Decimal = 10,
    Hexadecimal = 16,
};

// The state of the current or last prompt.
enum class EUserInputState : std::int32_t {
    Initial = 0,
    Active = 1,
    ClosedUserAccepted = 2,
    ClosedUserRejected = 3,
    TimedOut = 4,
    ClosedInSoftware = 5,
    CreationFailed = 6,
};

// The name printed for a prompt state; "Unknown" for a value outside the list.
std::string_view UserInputStateName(EUserInputState state);
