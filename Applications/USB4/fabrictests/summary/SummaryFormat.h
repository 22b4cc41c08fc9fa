#pragma once
// The layout every summary shares: bold headings, sections framed by lines of
// 50 "=", and the words of the flags they print.
#include "groundwork/FormatInfo.h"

// Black on white, weight 700, no change flags.
const CFormatInfo& SummaryHeadingFormat();
void LogSummarySeparator();
// An empty line, the separator, the title, the separator.
void LogSummarySection(const char* title);
// "Supported" / "Not Supported".
const char* SupportedWord(bool supported);
