#include "benchsim/analyzer/AnalyzerTrace.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <mutex>
#include <set>

#include "analyzer/internal/AnalyzerRequest.h"
#include "benchsim/fabric/RecordRuns.h"
#include "groundwork/JsonNesting.h"

namespace
{
constexpr const char* kMarker = "benchAnalyzerTrace";
constexpr BenchEventKind kAnalyzerTraceKinds[] = {BenchEventKind::RegisterWrite, BenchEventKind::Packet,
                                                  BenchEventKind::Plug,          BenchEventKind::Reset,
                                                  BenchEventKind::Refused,       BenchEventKind::Note,
                                                  BenchEventKind::Signal};
constexpr char kHex[] = "0123456789abcdef";

// Events name their source by a pointer that must outlive them: the sources of traces
// read from files are kept for the life of the process (they are a handful of model names).
const char* KeptSource(const std::string& name)
{
    static std::mutex mutex;
    static std::set<std::string> kept;
    std::lock_guard lock(mutex);
    return kept.insert(name).first->c_str();
}

std::vector<std::uint8_t> AnalyzerTraceBytes(std::string_view hex, const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    const auto digit = [&](char c) {
        const char* found = std::find(std::begin(kHex), std::end(kHex) - 1, c);
        if (found == std::end(kHex) - 1)
            throw AnalyzerError(path + " is not a trace file");
        return static_cast<std::uint8_t>(found - kHex);
    };
    if (hex.size() % 2 != 0)
        throw AnalyzerError(path + " is not a trace file");
    for (std::size_t i = 0; i < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(digit(hex[i]) << 4 | digit(hex[i + 1])));
    return bytes;
}

// Whether one of eight bytes needs an escape in a JSON string: a control character, '"' or '\'.
// Trace texts are almost always plain, so they are checked eight bytes at a time (each test below
// is exact for "any byte of the eight").
bool AnyEscaped(std::uint64_t bytes)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    const auto anyZero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
    const std::uint64_t control = (bytes - kOnes * 0x20) & ~bytes & kHighs;
    return (control | anyZero(bytes ^ (kOnes * '"')) | anyZero(bytes ^ (kOnes * '\\'))) != 0;
}

// Traces are written straight into one string (every saved trace holds thousands of events):
// numbers as they are, strings JSON-escaped.
class TraceWriter
{
public:
    // Room for the events' fixed members, their texts and their bytes in hex, so the text grows once.
    explicit TraceWriter(const std::vector<BenchEvent>& events)
    {
        std::size_t size = 256;
        for (const BenchEvent& event : events)
            size += 224 + event.text.size() + 2 * event.bytes.size();
        m_Text.reserve(size);
    }

    void raw(std::string_view text) { m_Text += text; }
    void key(std::string_view name)
    {
        m_Text += '"';
        m_Text += name;
        m_Text += "\":";
    }
    template <typename Number>
    void number(std::string_view name, Number value)
    {
        key(name);
        char digits[24];
        const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
        m_Text.append(digits, end);
        m_Text += ',';
    }
    void string(std::string_view name, std::string_view value, bool last = false)
    {
        key(name);
        m_Text += '"';
        // Runs of plain characters go in whole.
        std::size_t from = 0;
        for (std::size_t i = 0; i < value.size(); ++i) {
            std::uint64_t eight = 0;
            if (i + sizeof eight <= value.size()) {
                std::memcpy(&eight, value.data() + i, sizeof eight);
                if (!AnyEscaped(eight)) {
                    i += sizeof eight - 1;
                    continue;
                }
            }
            const auto byte = static_cast<unsigned char>(value[i]);
            if (byte >= 0x20 && byte != '"' && byte != '\\')
                continue;
            m_Text.append(value.data() + from, i - from);
            from = i + 1;
            if (byte >= 0x20) {
                const char escaped[] = {'\\', value[i]};
                m_Text.append(escaped, 2);
            } else {
                const char escaped[] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
                m_Text.append(escaped, 6);
            }
        }
        m_Text.append(value.data() + from, value.size() - from);
        m_Text += last ? "\"" : "\",";
    }
    void hex(std::string_view name, const std::vector<std::uint8_t>& bytes)
    {
        key(name);
        m_Text += '"';
        const std::size_t at = m_Text.size();
        m_Text.resize(at + 2 * bytes.size());
        char* out = m_Text.data() + at;
        for (const std::uint8_t byte : bytes) {
            *out++ = kHex[byte >> 4];
            *out++ = kHex[byte & 0xF];
        }
        m_Text += "\",";
    }
    std::string take() { return std::move(m_Text); }

private:
    std::string m_Text;
};

void WriteEvent(TraceWriter& writer, const BenchEvent& event)
{
    writer.raw("{");
    writer.number("sequence", event.sequence);
    writer.number("when", static_cast<std::int64_t>(event.when.time_since_epoch().count()));
    writer.string("kind", EventKindName(event.kind));
    writer.string("source", event.source);
    writer.number("direction", static_cast<unsigned>(event.direction));
    writer.number("address", event.address);
    writer.number("value", event.value);
    writer.number("mask", event.mask);
    writer.hex("bytes", event.bytes);
    if (event.link != 0) {
        writer.number("type", static_cast<unsigned>(event.type));
        writer.string("text", event.text);
        writer.key("link");
        writer.raw(std::to_string(event.link));
    } else {
        writer.string("text", event.text, true);
    }
    writer.raw("}");
}

BenchEvent ReadEvent(const rapidjson::Value& item, const std::string& path)
{
    const auto has = [&](const char* name, bool (rapidjson::Value::*is)() const) {
        return item.HasMember(name) && (item[name].*is)();
    };
    if (!item.IsObject() || !has("sequence", &rapidjson::Value::IsUint64) || !has("when", &rapidjson::Value::IsInt64) ||
        !has("kind", &rapidjson::Value::IsString) || !has("source", &rapidjson::Value::IsString) ||
        !has("direction", &rapidjson::Value::IsUint) || !has("address", &rapidjson::Value::IsUint64) ||
        !has("value", &rapidjson::Value::IsUint64) || !has("mask", &rapidjson::Value::IsUint) ||
        !has("bytes", &rapidjson::Value::IsString) || !has("text", &rapidjson::Value::IsString) ||
        item["direction"].GetUint() > static_cast<unsigned>(PacketDirection::Upstream) ||
        (item.HasMember("link") && !item["link"].IsUint64()) ||
        (item.HasMember("type") &&
         (!item["type"].IsUint() || item["type"].GetUint() > static_cast<unsigned>(kLastLinkRecordType))))
        throw AnalyzerError(path + " is not a trace file");
    const auto kind = std::find_if(std::begin(kAnalyzerTraceKinds), std::end(kAnalyzerTraceKinds), [&](BenchEventKind k) {
        return std::string_view(EventKindName(k)) == item["kind"].GetString();
    });
    if (kind == std::end(kAnalyzerTraceKinds))
        throw AnalyzerError(path + " is not a trace file");
    BenchEvent event;
    event.sequence = item["sequence"].GetUint64();
    event.when = Clock::time_point(Clock::duration(item["when"].GetInt64()));
    event.kind = *kind;
    event.source = KeptSource(item["source"].GetString());
    event.direction = static_cast<PacketDirection>(item["direction"].GetUint());
    event.address = item["address"].GetUint64();
    event.value = item["value"].GetUint64();
    event.mask = item["mask"].GetUint();
    event.bytes = AnalyzerTraceBytes({item["bytes"].GetString(), item["bytes"].GetStringLength()}, path);
    event.text.assign(item["text"].GetString(), item["text"].GetStringLength());
    if (item.HasMember("link"))
        event.link = item["link"].GetUint64();
    if (item.HasMember("type"))
        event.type = static_cast<LinkRecordType>(item["type"].GetUint());
    return event;
}
} // namespace

std::uint64_t TraceContent::packets() const
{
    std::uint64_t count = 0;
    for (const BenchEvent& event : events)
        count += fabric::RecordedPackets(event);
    return count;
}

std::vector<BenchEvent> InTimeOrder(std::vector<BenchEvent> records)
{
    std::stable_sort(records.begin(), records.end(),
                     [](const BenchEvent& a, const BenchEvent& b) { return a.when < b.when; });
    return records;
}

TraceContent TraceContent::tunneledUsb3() const
{
    TraceContent exported;
    exported.origin = origin;
    for (const BenchEvent& event : events)
        if (event.kind == BenchEventKind::Packet && event.type == LinkRecordType::Usb3)
            exported.events.push_back(event);
    return exported;
}

std::string TraceFileText(const TraceContent& trace, std::string_view complianceVersion)
{
    TraceWriter writer(trace.events);
    writer.raw("{");
    writer.number(kMarker, 1);
    writer.string("complianceVersion", complianceVersion);
    writer.number("origin", static_cast<std::int64_t>(trace.origin.time_since_epoch().count()));
    writer.key("events");
    writer.raw("[");
    for (std::size_t i = 0; i < trace.events.size(); ++i) {
        if (i != 0)
            writer.raw(",");
        WriteEvent(writer, trace.events[i]);
    }
    writer.raw("]}");
    return writer.take();
}

TraceContent ReadTraceFile(std::string_view text, const std::string& path)
{
    rapidjson::Document document;
    if (const SJsonReading reading = ReadJsonText(document, text); reading.tooDeep)
        throw AnalyzerError(path + " is not a trace file: its " + JsonNestingWords() + " at " +
                            PlaceInTextWords(text, reading.result.Offset()));
    else if (!reading || !document.IsObject() || !document.HasMember(kMarker) || !document.HasMember("events") ||
             !document["events"].IsArray())
        throw AnalyzerError(path + " is not a trace file");
    TraceContent trace;
    if (document.HasMember("origin")) {
        if (!document["origin"].IsInt64())
            throw AnalyzerError(path + " is not a trace file");
        trace.origin = Clock::time_point(Clock::duration(document["origin"].GetInt64()));
    }
    for (const auto& item : document["events"].GetArray())
        trace.events.push_back(ReadEvent(item, path));
    return trace;
}
