#pragma once
// The check of one string of the device under test: string descriptor zero
// (the languages), then the indexed string in every language it lists.
#include "buskit/ReturnCode.h"
#include "groundwork/SvWrapper.h"

#include <cstdint>

// A string descriptor as read: the header and up to 128 UTF-16 code units.
struct ZEL_USB_STRING_DESCRIPTOR {
    std::uint8_t bLength;
    std::uint8_t bDescriptorType;
    std::uint16_t bString[128];
};
static_assert(sizeof(ZEL_USB_STRING_DESCRIPTOR) == 258);

// name (may be empty or absent) names the descriptor field that holds the
// index, for the first log line. 0 when every check passed, else the code of
// the last failure: 0x8000400B short, 0x8000400C wrong, 0x80008009 a required
// string missing, or the failing read's own status.
RETURN_CODE ZelDevice_TestStringDescriptor(std::uint8_t index, basic_sv_wrapper<char> name, bool required);
