#include "benchsim/analyzer/AnalyzerTrace.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <mutex>
#include <set>

#include "analyzer/internal/AnalyzerRequest.h"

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

std::string AnalyzerTraceHex(const std::vector<std::uint8_t>& bytes)
{
    std::string text;
    for (const std::uint8_t byte : bytes) {
        text += kHex[byte >> 4];
        text += kHex[byte & 0xF];
    }
    return text;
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

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

void WriteEvent(Writer& writer, const BenchEvent& event)
{
    writer.StartObject();
    writer.Key("sequence");
    writer.Uint64(event.sequence);
    writer.Key("when");
    writer.Int64(event.when.time_since_epoch().count());
    writer.Key("kind");
    writer.String(EventKindName(event.kind));
    writer.Key("source");
    writer.String(event.source);
    writer.Key("direction");
    writer.Uint(static_cast<unsigned>(event.direction));
    writer.Key("address");
    writer.Uint64(event.address);
    writer.Key("value");
    writer.Uint64(event.value);
    writer.Key("mask");
    writer.Uint(event.mask);
    writer.Key("bytes");
    writer.String(AnalyzerTraceHex(event.bytes).c_str());
    writer.Key("text");
    writer.String(event.text.c_str(), static_cast<rapidjson::SizeType>(event.text.size()));
    if (event.link != 0) {
        writer.Key("link");
        writer.Uint64(event.link);
    }
    writer.EndObject();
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
        (item.HasMember("link") && !item["link"].IsUint64()))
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
    return event;
}
} // namespace

std::uint64_t TraceContent::packets() const
{
    return static_cast<std::uint64_t>(std::count_if(events.begin(), events.end(), [](const BenchEvent& event) {
        return event.kind == BenchEventKind::Packet;
    }));
}

TraceContent TraceContent::tunneledUsb3() const
{
    TraceContent exported;
    exported.origin = origin;
    for (const BenchEvent& event : events)
        if (event.kind == BenchEventKind::Packet && event.text.starts_with("USB3"))
            exported.events.push_back(event);
    return exported;
}

std::string TraceFileText(const TraceContent& trace, std::string_view complianceVersion)
{
    rapidjson::StringBuffer text;
    Writer writer(text);
    writer.StartObject();
    writer.Key(kMarker);
    writer.Int(1);
    writer.Key("complianceVersion");
    writer.String(complianceVersion.data(), static_cast<rapidjson::SizeType>(complianceVersion.size()));
    writer.Key("origin");
    writer.Int64(trace.origin.time_since_epoch().count());
    writer.Key("events");
    writer.StartArray();
    for (const BenchEvent& event : trace.events)
        WriteEvent(writer, event);
    writer.EndArray();
    writer.EndObject();
    return {text.GetString(), text.GetSize()};
}

TraceContent ReadTraceFile(std::string_view text, const std::string& path)
{
    rapidjson::Document document;
    document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (document.HasParseError() || !document.IsObject() || !document.HasMember(kMarker) ||
        !document.HasMember("events") || !document["events"].IsArray())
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
