#pragma once
// The looks of the services' own log lines, and their report entries.
#include "groundwork/FormatInfo.h"

#include <string>

// A colour on white, at a weight.
inline CFormatInfo ColouredFormat(ZelColor colour, std::uint16_t weight)
{
    CFormatInfo format;
    format.m_Color = colour;
    format.m_FontWeight = weight;
    format.m_ColorChanged = format.m_HasColor = true;
    format.m_FontWeightChanged = weight != kNormalFontWeight;
    return format;
}

// Operator-facing confirmations (the selected host, the device chosen): bold dark blue.
inline const CFormatInfo kSelectionFormat = ColouredFormat(ZelColor{0, 0, 127, 255}, kBoldFontWeight);
// Headings of descriptor dumps: bold blue.
inline const CFormatInfo kSectionFormat = ColouredFormat(ZelColor{0, 0, 255, 255}, kBoldFontWeight);
// Notes in dark red.
inline const CFormatInfo kDarkRedFormat = ColouredFormat(ZelColor{191, 0, 0, 255}, kNormalFontWeight);

// Adds an entry to the head of the current suite report (nothing without one).
void AddReportMeta(const char* key, const std::string& value);
