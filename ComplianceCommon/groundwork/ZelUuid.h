#pragma once
// A 128-bit identifier in its conventional group layout.

#include "groundwork/SafeString.h"

#include <array>
#include <cstdint>

struct ZelUuid
{
    std::uint32_t m_Data1 = 0;
    std::uint16_t m_Data2 = 0;
    std::uint16_t m_Data3 = 0;
    std::array<std::uint8_t, 8> m_Data4{};

    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" after the current output indentation.
    CSafeString ToString() const;

    friend bool operator==(const ZelUuid&, const ZelUuid&) = default;
};
