/*
 * Supplies the shared look of the summaries: one heading format, the separator line, framed
 * section titles and the wording of support flags.
 */
#include "fabrictests/summary/SummaryFormat.h"

#include "conformkit/log/LogFormats.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"

const CFormatInfo& SummaryHeadingFormat()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const CFormatInfo format = MakeFormat({ZelColor{0, 0, 0, 255}, kWhite, kBoldFontWeight, false, false, false});
    return format;
}

void LogSummarySeparator()
{
    CAppState::Log()->Info("==================================================");
}

void LogSummarySection(const char* title)
{
    ZelLogger& log = *CAppState::Log();
    log.Info("");
    LogSummarySeparator();
    log.Info("%s", title);
    LogSummarySeparator();
}

const char* SupportedWord(bool supported)
{
    return supported ? "Supported" : "Not Supported";
}
