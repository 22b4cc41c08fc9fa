#pragma once
// The few framework services the descriptor code needs, in one place.
#include <cstdio>
#include <stdexcept>
#include <string>

struct ZEL_USB_COMMON_DESCRIPTOR;

namespace buskit {

// Formatted text, preceded by the current indent of formatted messages.
template <typename... Args>
std::string Format(const char* format, Args... args)
{
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

[[noreturn]] void ThrowRunTime(const char* message);

// Print-only notice that a range is malformed after validEnd.
void ReportRangeNotValid(const ZEL_USB_COMMON_DESCRIPTOR* validEnd, const ZEL_USB_COMMON_DESCRIPTOR* rangeEnd);

} // namespace buskit
