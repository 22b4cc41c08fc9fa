#include "log/internal/KeptText.h"

#include <cstring>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "log/internal/HtmlText.h"

namespace {

constexpr std::string_view kBlockHeaderStart =
    "<META charset=\"UTF-8\" /><STYLE type='text/css'>.err_log, .warn_log { color: Red; } .err_log { font-weight: bold; } "
    ".label, .content { font-family: monospace; white-space: pre-line; }</STYLE>"
    "<DIV style='font-weight: bold; display: inline; background-color: #DDDDDD'>";

// A record: its kind (a header, or the number of the entry's opening), the length of its text,
// then the text.
constexpr std::uint32_t kKeptTextHeader = 0xFFFFFFFF;
constexpr std::size_t kRecordHead = 2 * sizeof(std::uint32_t);

// The openings of entries, each kept once for the process: a run has only a few kinds.
class COpenings
{
public:
    std::uint32_t NumberOf(std::string_view opening)
    {
        std::lock_guard lock(m_Lock);
        if (auto found = m_Numbers.find(opening); found != m_Numbers.end())
            return found->second;
        auto const number = static_cast<std::uint32_t>(m_Openings.size());
        m_Openings.emplace_back(opening);
        m_Numbers.emplace(m_Openings.back(), number);
        return number;
    }

    void Render(std::string& out, std::uint32_t number, std::string_view text) const
    {
        std::lock_guard lock(m_Lock);
        out += m_Openings.at(number);
        out += text;
        out += kEntryClose;
    }

private:
    mutable std::mutex m_Lock;
    // The texts stay where they are as the list grows, so the numbers can be looked up by them.
    std::deque<std::string> m_Openings;
    std::unordered_map<std::string_view, std::uint32_t> m_Numbers;
};

// Never destroyed: logs may render after static destruction has begun.
COpenings& Openings()
{
    static COpenings* openings = new COpenings;
    return *openings;
}

} // namespace

void AppendBlockHeader(std::string& out, std::string_view name)
{
    out.append(kBlockHeaderStart);
    AppendEscapedHtml(out, name, true);
    out += "<HR></DIV>\n";
}

namespace {

void AddRecord(std::string& records, std::uint32_t kind, std::string_view text)
{
    auto const length = static_cast<std::uint32_t>(text.size());
    char head[kRecordHead];
    std::memcpy(head, &kind, sizeof kind);
    std::memcpy(head + sizeof kind, &length, sizeof length);
    records.append(head, kRecordHead);
    records.append(text);
}

} // namespace

void KeepEntryRecord(std::string& records, std::string_view opening, std::string_view text)
{
    AddRecord(records, Openings().NumberOf(opening), text);
}

void KeepHeaderRecord(std::string& records, std::string_view name)
{
    AddRecord(records, kKeptTextHeader, name);
}

void AppendKeptRecords(std::string& out, std::string_view records)
{
    while (records.size() >= kRecordHead) {
        std::uint32_t kind = 0;
        std::uint32_t length = 0;
        std::memcpy(&kind, records.data(), sizeof kind);
        std::memcpy(&length, records.data() + sizeof kind, sizeof length);
        std::string_view const text = records.substr(kRecordHead, length);
        records.remove_prefix(kRecordHead + text.size());
        if (kind == kKeptTextHeader)
            AppendBlockHeader(out, text);
        else
            Openings().Render(out, kind, text);
    }
}
