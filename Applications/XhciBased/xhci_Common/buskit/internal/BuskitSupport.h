#pragma once
// Small shared pieces of the descriptor code: formatted text and its errors.
#include "groundwork/DoThrow.h"
#include "groundwork/FormattedString.h"

#include <string>

namespace buskit {

// Formatted text, preceded by the current indent of formatted messages.
template <typename... Args>
std::string Format(const char* format, const Args&... args)
{
    return CFormattedString(format, args...).Text();
}

// Descriptor walking errors are aborts of the running test.
template <typename... Args>
[[noreturn]] void ThrowRunTime(const char* format, const Args&... args)
{
    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, format, args...);
}

} // namespace buskit
