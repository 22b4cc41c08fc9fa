#include "conformkit/log/TextHelpers.h"

#include <algorithm>
#include <array>

#include "conformkit/state/AppState.h"
#include "log/internal/HtmlText.h"
#include "groundwork/TextFunctions.h"
#include "conformkit/log/Logger.h"
#include "conformkit/input/UserInput.h"

namespace {

constexpr long long kDay = 86400;
constexpr long long kHour = 3600;
constexpr long long kMinute = 60;

char const* Plural(long long count) { return count == 1 ? "" : "s"; }

void AppendPiece(CSafeString& out, char const* format, long long count)
{
    thread_local CSimpleBuffer buffer;
    CBasicFlatString::DoBuild(buffer, FormatIndent(2 * CFormattedString::m_sIndentLevel.load(), ' '), basic_sv_wrapper<char>(format),
                              count, Plural(count));
    out += buffer.Data();
}

} // namespace

CSafeString MakeUserFriendlyDurationString(long seconds)
{
    long long n = seconds;
    if (n < 0) {
        CAppState::Log()->Write(TEST_STATUS_ERROR,
                                "INTERNAL ERROR:  negative duration %lld: stop time precedes start time.", n);
        return CSafeString("< 1 second");
    }
    if (n == 0)
        return CSafeString("< 1 second");
    CSafeString out;
    AppendPiece(out, "%lld second%s", n);
    if (n >= kMinute) {
        out += " (";
        long long rest = n;
        bool days = rest >= kDay;
        if (days) {
            AppendPiece(out, "%lld day%s, ", rest / kDay);
            rest %= kDay;
        }
        if (days || rest >= kHour) {
            AppendPiece(out, "%lld hour%s, ", rest / kHour);
            rest %= kHour;
        }
        AppendPiece(out, "%lld minute%s, ", rest / kMinute);
        AppendPiece(out, "%lld second%s", rest % kMinute);
        out += ")";
    }
    out += ".\n";
    return out;
}

CSafeString SanitizeHTML(basic_sv_wrapper<char> const& text)
{
    std::string out;
    if (text.size() != 0)
        AppendEscapedHtml(out, std::string_view(text.data(), text.size()));
    return CSafeString(basic_sv_wrapper<char>(out));
}

CSafeString RichText(basic_sv_wrapper<char> const& text, bool convert)
{
    if (CAppState::UserInputEnabled())
        return CAppState::UserInput()->RichText(text, convert);
    return CSafeString(text);
}

CSafeString RichText(CFormatInfo const& format, basic_sv_wrapper<char> const& text, bool convert)
{
    if (CAppState::UserInputEnabled())
        return CAppState::UserInput()->RichText(format, text, convert);
    return CSafeString(text);
}

CSafeString BulletList(std::vector<CSafeString> const& items, CFormatInfo const& format)
{
    if (CAppState::UserInputEnabled())
        return CAppState::UserInput()->BulletList(items, format);
    return StringJoin(items, "\n * ");
}

CSafeString GetLogLevelName(ELogLevel level)
{
    static constexpr std::array<char const*, 7> kNames{"Quiet",   "Minimal",  "Low",       "Normal",
                                                        "Verbose", "Detailed", "Diagnostic"};
    if (level == Internal)
        return CSafeString("Internal");
    std::size_t index = std::min<std::size_t>(level, kNames.size() - 1);
    return CSafeString(kNames[index]);
}
