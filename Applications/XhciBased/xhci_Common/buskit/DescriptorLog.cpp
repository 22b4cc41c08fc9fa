#include "buskit/DescriptorLog.h"

#include "conformkit/state/AppState.h"
#include "groundwork/FormatInfo.h"
#include "conformkit/log/Logger.h"

namespace {

// Bold opaque blue on white.
CFormatInfo TitleFormat()
{
    CFormatInfo format;
    format.m_Color = ZelColor{0, 0, 255, 255};
    format.m_HasColor = true;
    format.m_FontWeight = kBoldFontWeight;
    return format;
}

} // namespace

void ZelHelper_LogDescriptor(const CDescriptorRange& range, const char* title)
{
    const auto listing = range.OutputString(true);
    ZelLogger& log = *CAppState::Log();
    if (title != nullptr && *title != '\0') {
        const std::string header = std::string("\n// ") + title + ":";
        log.Write(static_cast<LOG_TYPE>(TEST_STATUS_PASS), ZelLogger::GetDefaultLogVerbosity(TEST_STATUS_PASS),
                  TitleFormat(), "%s", header);
    }
    log.Write(TEST_STATUS_PASS, "%s", *listing);
}
