#pragma once
// Result texts of the analyzer software as numbers. Each reads a decimal number at the start
// of the text as the standard conversion does (leading white space skipped, trailing
// characters ignored) and throws "invalid argument: %s" or "out of range: %s" (abort status).
#include <cstdint>

#include "groundwork/SafeString.h"

std::uint64_t ResultToUInt64(const CSafeString& text);
std::int64_t ResultToInt64(const CSafeString& text);
int ResultToInt(const CSafeString& text);
// The conversion to unsigned long, for version words.
unsigned long ResultToULong(const CSafeString& text);
