#pragma once
// Values a test takes from the device that an operator may override, but
// only while the application runs suites in its debug mode.
#include <cstdint>

// Asks for the value (in: the default, out: the result) from 0 to max in
// debug mode; in any other mode keeps it. Always true.
bool ZelDevice_GetIntegerValue(std::uint64_t* value, const char* text, std::uint32_t max, bool hex);
// The same for a value of that width (truncated back); false for a null value.
bool ZelDevice_DebugModeGetValueBYTE(std::uint8_t* value, const char* text, bool hex);
bool ZelDevice_DebugModeGetValueUSHORT(std::uint16_t* value, const char* text, bool hex, std::uint32_t max);
bool ZelDevice_DebugModeGetValueULONG(std::uint32_t* value, const char* text, bool hex, std::uint32_t max);
