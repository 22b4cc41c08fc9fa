#pragma once
// The looks of the services' own log lines, and their report entries.
#include "groundwork/FormatInfo.h"

#include <string>

// Operator-facing confirmations (the selected host, the device chosen): bold dark blue on white.
inline const CFormatInfo kSelectionFormat = [] {
    CFormatInfo format;
    format.m_Color = ZelColor{0, 0, 127, 255};
    format.m_FontWeight = kBoldFontWeight;
    format.m_ColorChanged = format.m_FontWeightChanged = format.m_HasColor = true;
    return format;
}();

// Headings of descriptor dumps: bold blue on white.
inline const CFormatInfo kSectionFormat = [] {
    CFormatInfo format;
    format.m_Color = ZelColor{0, 0, 255, 255};
    format.m_FontWeight = kBoldFontWeight;
    format.m_ColorChanged = format.m_FontWeightChanged = format.m_HasColor = true;
    return format;
}();

// Notes in dark red on white.
inline const CFormatInfo kDarkRedFormat = [] {
    CFormatInfo format;
    format.m_Color = ZelColor{191, 0, 0, 255};
    format.m_ColorChanged = format.m_HasColor = true;
    return format;
}();

// Adds an entry to the head of the current suite report (nothing without one).
void AddReportMeta(const char* key, const std::string& value);
