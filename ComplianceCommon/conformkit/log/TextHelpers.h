#pragma once
// Small helpers that turn values into the texts the logs, the report and the prompts show.
#include <vector>

#include "groundwork/FormatInfo.h"
#include "groundwork/FormattedString.h"
#include "conformkit/log/LogTypes.h"
#include "groundwork/SafeString.h"

CSafeString MakeUserFriendlyDurationString(long seconds);
CSafeString SanitizeHTML(basic_sv_wrapper<char> const& text);
CSafeString RichText(basic_sv_wrapper<char> const& text, bool convert);
CSafeString RichText(CFormatInfo const& format, basic_sv_wrapper<char> const& text, bool convert);
CSafeString BulletList(std::vector<CSafeString> const& items, CFormatInfo const& format);
CSafeString GetLogLevelName(ELogLevel level);
