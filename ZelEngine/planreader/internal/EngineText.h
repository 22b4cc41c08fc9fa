#pragma once
// Small text helpers the engine's nodes share: Qt text to our text, and the source location
// that internal-check messages begin with.

#include <QString>

#include <string_view>

#include "groundwork/SafeString.h"

inline CSafeString ToText(const QString& text)
{
    return CSafeString(text.toStdString());
}

inline QString ToQText(const CSafeString& text)
{
    return QString::fromUtf8(text.get(), static_cast<qsizetype>(text.size()));
}

// The file name without its folders, for "\n%s(%d): %s:\n" location prefixes.
constexpr const char* SourceFileName(const char* path)
{
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '/')
            name = p + 1;
    return name;
}

#define ENGINE_LOCATION(operation) SourceFileName(__FILE__), __LINE__, operation
