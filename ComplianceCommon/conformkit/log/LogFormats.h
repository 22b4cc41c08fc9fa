#pragma once
// Builds CFormatInfo records member by member, so the named formats read as data.
#include <cstdint>

#include "groundwork/FormatInfo.h"
#include "groundwork/FormattedString.h"

struct SFormatSpec {
    ZelColor color;
    ZelColor backColor;
    std::uint16_t weight;
    bool italic;
    bool hasColor;
    bool hasBackColor;
    bool colorChanged = false;
    bool fontWeightChanged = false;
};

inline CFormatInfo MakeFormat(SFormatSpec const& spec)
{
    CFormatInfo format;
    format.ClearFormat();
    format.m_Color = spec.color;
    format.m_BackColor = spec.backColor;
    format.m_FontWeight = spec.weight;
    format.m_Italic = spec.italic;
    format.m_HasColor = spec.hasColor;
    format.m_HasBackColor = spec.hasBackColor;
    format.m_ColorChanged = spec.colorChanged;
    format.m_FontWeightChanged = spec.fontWeightChanged;
    return format;
}

inline constexpr ZelColor kWhite{255, 255, 255, 255};
