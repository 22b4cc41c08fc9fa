#pragma once
// Formats a message printf-style and throws it as the named exception class.

#include "groundwork/FlatString.h"
#include "groundwork/TestStatus.h"
#include "groundwork/ZelException.h"

// A literal format is checked against the arguments at compile time.
template <typename E, typename... Args>
[[noreturn]] void DoThrow(TEST_STATUS status, printf_format<Args...> format, const Args&... args)
{
    // No format at all throws the class's default text with the abort status.
    if (format.view().empty())
        throw E(sv_wrapper(), TEST_STATUS_ABORT);

    thread_local CSimpleBuffer buffer;
    CBasicFlatString::DoBuild(buffer, FormatIndent(0, '\0'), format.view(), args...);
    // A text that comes out empty also gives the default text, but keeps the status.
    throw E(sv_wrapper(buffer.Data()), status);
}

template <typename E, typename... Args>
[[noreturn]] void DoThrow(printf_format<Args...> format, const Args&... args)
{
    DoThrow<E>(TEST_STATUS_ABORT, format.view(), args...);
}
