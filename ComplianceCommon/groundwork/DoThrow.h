#pragma once
// Formats a message printf-style and throws it as the named exception class.

#include "FlatString.h"
#include "TestStatus.h"
#include "ZelException.h"

template <typename E, typename... Args>
[[noreturn]] void DoThrow(TEST_STATUS status, const sv_wrapper& format, const Args&... args)
{
    // No format at all throws the class's default text with the abort status.
    if (format.empty())
        throw E(sv_wrapper(), TEST_STATUS_ABORT);

    thread_local CSimpleBuffer buffer;
    CBasicFlatString::DoBuild(buffer, FormatIndent(0, '\0'), format, args...);
    // A text that comes out empty also gives the default text, but keeps the status.
    throw E(sv_wrapper(buffer.Data()), status);
}

template <typename E, typename... Args>
[[noreturn]] void DoThrow(const sv_wrapper& format, const Args&... args)
{
    DoThrow<E>(TEST_STATUS_ABORT, format, args...);
}
