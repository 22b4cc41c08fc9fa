#include "log/internal/LogLine.h"

#include "conformkit/state/AppState.h"
#include "conformkit/log/Logger.h"
#include "conformkit/log/TextOutputter.h"

void BufferAndLogLine(LOG_TYPE type, std::string&& line, CFormatInfo const* format)
{
    if (CAppState::CurrentTestLog() != nullptr)
        ZelLogger::LogToHtml(type, line, format);
    CFormatInfo const* shown = format != nullptr ? format : ZelLogger::GetDefaultFormat(LogTypeStatus(type));
    CAppState::Outputter()->OutputBuffer()->AddItem(std::move(line), shown, PaletteUnchanged);
}
