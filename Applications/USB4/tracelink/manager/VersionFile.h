#pragma once
// The installation's version file on the analyzer computer: one JSON object whose "version"
// member names the application version the analyzer's scripts belong to.
#include <optional>

#include "groundwork/SafeString.h"

struct VersionFileReading {
    // Empty when the member is missing, is no string, or the root is no object.
    CSafeString version;
    // The reader's English text and the byte offset when the text is no JSON document.
    std::optional<CSafeString> parseError;
    unsigned errorOffset = 0;
    // The error is that objects and arrays nest too deep: the offset is that of the first past the limit.
    bool tooDeep = false;
};

VersionFileReading ReadVersionFile(const CSafeString& text);
