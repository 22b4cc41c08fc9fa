#pragma once
// The few services of the application core that the XML layer calls, gathered in
// one place: information lines through the application's logger, the shared VIF
// parser the application state keeps, and the initial working directory.
// Lines are written only when the application state holds a logger.

#include "groundwork/FlatString.h"

#include <QString>

class CDOMParser;

namespace XmlCore {

// Log levels of the lines the XML layer writes.
enum class Level : int
{
    Verbose = 4,
    Detailed = 5,
    Diagnostic = 6,
};

// Writes an information line (status 0) in the default format at the level.
void InfoText(Level level, const char* text);

template <typename... Args>
void Info(Level level, const char* format, const Args&... args)
{
    thread_local CSimpleBuffer text;
    CBasicFlatString::DoBuild(text, FormatIndent(0, '\0'), sv_wrapper(format), args...);
    InfoText(level, text.Data());
}

// The parser every VIF document is validated with; null until the first VIF.
CDOMParser* VifParser();
// Hands the parser over to the application state, which owns it from then on.
void VifParser(CDOMParser* parser);
// Frees a parser kept while there was no application state.
void ReleaseStatelessParsers();

QString InitialWorkingDirectory();

} // namespace XmlCore
