#pragma once
// Status codes of the USB, xHCI and driver services, and their texts.
#include "groundwork/TestStatus.h"

#include <cstdint>

// Bit 31 failure, bit 30 success with a warning; the low 24 bits of a failure
// identify it, grouped by area in steps of 0x1000.
using RETURN_CODE = std::uint32_t;

inline constexpr RETURN_CODE RETURN_CODE_SUCCESS = 0x00000000u;
inline constexpr RETURN_CODE RETURN_CODE_FAILED = 0x80000000u;
inline constexpr RETURN_CODE RETURN_CODE_NOT_IMPLEMENTED = 0x80001000u;
inline constexpr RETURN_CODE RETURN_CODE_STALL = 0x80004008u;
inline constexpr RETURN_CODE RETURN_CODE_SHORT_READ = 0x8000400Bu;
inline constexpr RETURN_CODE RETURN_CODE_UNEXPECTED_DATA = 0x8000400Cu;
inline constexpr RETURN_CODE RETURN_CODE_NULL_POINTER = 0x80008008u;
// Bit 30: a success with a warning.
inline constexpr RETURN_CODE RETURN_CODE_WARNING = 0x40000000u;

inline constexpr bool ReturnCodeFailed(RETURN_CODE code) { return (code & 0x80000000u) != 0; }
// A failure that is not a success with a warning.
inline constexpr bool ReturnCodeFailedOutright(RETURN_CODE code)
{
    return ReturnCodeFailed(code) && (code & RETURN_CODE_WARNING) == 0;
}

extern "C" {
// The code's text, never null; a failure without a text gives defaultText
// when that is not empty, else "" after an information line.
const char* GetStatusDetail(RETURN_CODE code, const char* defaultText);
// Logs the code's text and a full stop under status; returns true.
bool PrintErrorDetail(RETURN_CODE code, TEST_STATUS status);
}
