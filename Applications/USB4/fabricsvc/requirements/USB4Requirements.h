#pragma once
// The USB4 requirement table: 3160 requirements that tests can report as
// failed, each a number (tag "USB4", then two to seven parts) and a text. A
// test names a requirement by its row index; the order of the rows is fixed.

#include "buskit/LogAssert.h"

#include <array>
#include <cstdint>

inline constexpr std::uint32_t USB4_ASSERTION_COUNT = 3160;

// A row index of the requirement table, 0 to 3159.
enum EUSB4_Assertions : std::uint32_t
{
    USB4_ASSERTION_FIRST = 0,
    USB4_ASSERTION_LAST = USB4_ASSERTION_COUNT - 1,
};

extern const std::array<ZelAssertionNumbers, USB4_ASSERTION_COUNT> USB4_ASSERTION_NUMBERS;
extern const std::array<char const*, USB4_ASSERTION_COUNT> USB4_ASSERTION_STRINGS;
