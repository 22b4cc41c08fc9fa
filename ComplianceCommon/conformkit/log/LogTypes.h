#pragma once
// Vocabulary of one log write: the type word, the verbosity levels and the print-only level.
#include <cstdint>

// Bits 0-31 carry the message's TEST_STATUS, the upper bits are output flags.
using LOG_TYPE = std::uint64_t;

inline constexpr LOG_TYPE LOG_TYPE_PRINT_ONLY = 0x100000000ull;  // shown only
inline constexpr LOG_TYPE LOG_TYPE_NOT_COUNTED = 0x200000000ull; // logged, not counted
inline constexpr LOG_TYPE LOG_TYPE_NO_NEWLINE = 0x400000000ull;  // no line feed appended
inline constexpr LOG_TYPE LOG_TYPE_NO_LOG_FILE = 0x800000000ull; // kept out of the console file

inline constexpr std::uint32_t LogTypeStatus(LOG_TYPE type) { return static_cast<std::uint32_t>(type & 0xFFFFFFFFull); }

// A message is shown when its level is at most the configured verbosity.
enum ELogLevel : std::uint8_t {
    Quiet = 0,
    Minimal = 1,
    Low = 2,
    Normal = 3,
    Verbose = 4,
    Detailed = 5,
    Diagnostic = 6,
    Internal = 255,
};

// Level of print-only output; 0 is always printed.
enum ePrintLevel : int {
    ePrintAlways = 0,
};
