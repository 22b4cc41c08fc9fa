#include "ReportSections.h"

#include <array>
#include <cctype>
#include <utility>

namespace benchmatrix {
namespace {

constexpr std::string_view kHeader = "<DIV id='test-header'>";
constexpr std::string_view kVerdictMark = "<DIV class='test-";
constexpr std::string_view kDivEnd = "</DIV>";
constexpr std::string_view kWarningEntry = "<DIV class='warn_log'>";

bool IsNumberChar(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Whether a number of text goes on at `at` (a digit, or a decimal point with a digit after it).
bool NumberGoesOnAt(std::string_view text, std::size_t at)
{
    return at < text.size() &&
           (IsNumberChar(text[at]) || (text[at] == '.' && at + 1 < text.size() && IsNumberChar(text[at + 1])));
}

// Whether a number of text ends just before `at` (a digit, or a decimal point with a digit before it).
bool NumberEndsBefore(std::string_view text, std::size_t at)
{
    return at > 0 && (IsNumberChar(text[at - 1]) || (text[at - 1] == '.' && at > 1 && IsNumberChar(text[at - 2])));
}

// Where text next holds `line` from `from` on; npos where it does not.
std::size_t NextHeld(std::string_view text, std::string_view line, std::size_t from)
{
    const bool startsWithNumber = IsNumberChar(line.front());
    const bool endsWithNumber = IsNumberChar(line.back());
    for (std::size_t at = text.find(line, from); at != std::string_view::npos; at = text.find(line, at + 1))
        if (!(startsWithNumber && NumberEndsBefore(text, at)) && !(endsWithNumber && NumberGoesOnAt(text, at + line.size())))
            return at;
    return std::string_view::npos;
}

} // namespace

std::string PlainText(std::string_view html)
{
    static constexpr std::array<std::pair<std::string_view, char>, 6> kEntities{{
        {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&apos;", '\''}}};
    std::string text;
    text.reserve(html.size());
    for (std::size_t i = 0; i < html.size();) {
        if (html[i] == '<') {
            const std::size_t end = html.find('>', i);
            if (end == std::string_view::npos)
                break;
            // Block ends become line ends, so entries stay apart.
            if (html.substr(i, 5) == "</DIV" || html.substr(i, 3) == "<BR")
                text += '\n';
            i = end + 1;
            continue;
        }
        if (html[i] == '&') {
            bool decoded = false;
            for (const auto& [entity, c] : kEntities)
                if (html.substr(i, entity.size()) == entity) {
                    text += c;
                    i += entity.size();
                    decoded = true;
                    break;
                }
            if (decoded)
                continue;
        }
        text += html[i++];
    }
    return text;
}

std::vector<ReportSection> ReadReportSections(std::string_view html)
{
    std::vector<ReportSection> sections;
    std::size_t at = html.find(kHeader);
    while (at != std::string_view::npos) {
        const std::size_t start = at + kHeader.size();
        const std::size_t next = html.find(kHeader, start);
        const std::string_view body = html.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start);
        const std::size_t firstEnd = body.find(kDivEnd);
        const std::size_t verdict = body.find(kVerdictMark);
        ReportSection section;
        const bool hasVerdict = verdict != std::string_view::npos && verdict < firstEnd;
        std::string label = PlainText(body.substr(0, hasVerdict ? verdict : firstEnd));
        while (!label.empty() && std::isspace(static_cast<unsigned char>(label.back())))
            label.pop_back();
        section.label = std::move(label);
        section.isTest = hasVerdict;
        section.passed = hasVerdict && body.substr(verdict + kVerdictMark.size(), 4) == "pass";
        section.text = PlainText(body.substr(firstEnd == std::string_view::npos ? body.size() : firstEnd));
        sections.push_back(std::move(section));
        at = next;
    }
    return sections;
}

std::size_t CountWarnings(std::string_view html)
{
    std::size_t count = 0;
    for (std::size_t at = html.find(kWarningEntry); at != std::string_view::npos; at = html.find(kWarningEntry, at + 1))
        ++count;
    return count;
}

std::string ReadSuiteResult(std::string_view html)
{
    constexpr std::string_view marker = "RESULT</STRONG>: ";
    const std::size_t at = html.find(marker);
    if (at == std::string_view::npos)
        return {};
    const std::size_t start = at + marker.size();
    std::string result = PlainText(html.substr(start, html.find("<BR>", start) - start));
    while (!result.empty() && std::isspace(static_cast<unsigned char>(result.back())))
        result.pop_back();
    return result;
}

bool NamesRequirement(std::string_view text, std::string_view number)
{
    for (std::size_t at = text.find(number); at != std::string_view::npos; at = text.find(number, at + 1)) {
        const std::size_t end = at + number.size();
        const bool startsAlone = at == 0 || (!IsNumberChar(text[at - 1]) && text[at - 1] != '.');
        const bool endsAlone = end == text.size() ||
                               (!IsNumberChar(text[end]) && !(text[end] == '.' && end + 1 < text.size() && IsNumberChar(text[end + 1])));
        if (startsAlone && endsAlone)
            return true;
    }
    return false;
}

bool HoldsLine(std::string_view text, std::string_view line)
{
    return line.empty() || NextHeld(text, line, 0) != std::string_view::npos;
}

std::size_t TimesHeld(std::string_view text, std::string_view line)
{
    if (line.empty())
        return 0;
    std::size_t times = 0;
    for (std::size_t at = NextHeld(text, line, 0); at != std::string_view::npos; at = NextHeld(text, line, at + line.size()))
        ++times;
    return times;
}

} // namespace benchmatrix
