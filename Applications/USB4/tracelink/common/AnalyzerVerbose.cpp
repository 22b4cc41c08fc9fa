#include "tracelink/common/AnalyzerVerbose.h"

const CFormatInfo& AnalyzerVerboseFormat()
{
    static const CFormatInfo format = [] {
        CFormatInfo bold;
        bold.m_Color = kPlainForeground;
        bold.m_BackColor = kPlainBackground;
        bold.m_FontWeight = kBoldFontWeight;
        return bold;
    }();
    return format;
}
