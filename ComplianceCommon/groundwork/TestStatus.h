#pragma once
// The verdict word every message, test, function and exception carries.

#include <cstdint>

using TEST_STATUS = std::uint32_t;

inline constexpr TEST_STATUS TEST_STATUS_PASS = 0;
inline constexpr TEST_STATUS TEST_STATUS_WARNING = 0x08000000;
// Shown to the operator; never added to a test's status and never counted.
inline constexpr TEST_STATUS TEST_STATUS_ERROR = 0x20000000;
// Cut short; also the status of most internal failures.
inline constexpr TEST_STATUS TEST_STATUS_ABORT = 0x40000000;
inline constexpr TEST_STATUS TEST_STATUS_FAIL = 0x80000000;
// Every bit outside the four above (0x10000000 included) is invalid in a status.
inline constexpr TEST_STATUS TEST_STATUS_INVALID_MASK = 0x17FFFFFF;

// Passed while neither the abort nor the fail bit is set.
constexpr bool IsTestStatusPassed(TEST_STATUS status) noexcept { return status < TEST_STATUS_ABORT; }
constexpr bool IsTestStatusValid(TEST_STATUS status) noexcept { return (status & TEST_STATUS_INVALID_MASK) == 0; }
