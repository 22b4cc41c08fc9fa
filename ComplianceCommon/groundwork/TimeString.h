#pragma once

#include "groundwork/SafeString.h"

#include <chrono>

// `when` as local time, formatted with strftime conversions. Fractions of a
// second are dropped, never rounded; names are always English.
CSafeString MakeTimeString(char const* format, std::chrono::system_clock::time_point const& when);
CSafeString MakeCurrentTimeString(char const* format);
