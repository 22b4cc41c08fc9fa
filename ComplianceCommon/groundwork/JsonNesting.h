#pragma once
// A JSON text read into a rapidjson document without recursion, refusing objects and arrays that
// nest past a limit. rapidjson's own parse recurses once a level, and so do its copies, writers
// and comparisons of a document and most walks of one: a text nested deep enough would exhaust
// the stack wherever it is read. Inline, as TextPlace.h, so that the small programs that read
// bench files need not load this library.
#include <cstdint>
#include <string>
#include <string_view>

#include <rapidjson/document.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "groundwork/TextPlace.h"

// How deep the JSON that the programs read may nest, the top level's object or array being the
// first level. Every file and answer they read nests a few levels.
inline constexpr unsigned kMaxJsonNesting = 64;

struct SJsonReading {
    // The parse's error and the byte offset where it was found; none when the text was read.
    rapidjson::ParseResult result;
    // The error is the nesting: the offset is that of the first bracket past the limit.
    bool tooDeep = false;

    explicit operator bool() const noexcept { return !result.IsError(); }
};

namespace json_nesting {

// Builds the document as rapidjson's own handler does, and ends the parse at the first object
// or array past the limit.
class LimitedHandler
{
public:
    LimitedHandler(rapidjson::Document& document, unsigned limit) : m_Document(document), m_Limit(limit) {}
    bool tooDeep() const noexcept { return m_TooDeep; }

    bool Null() { return m_Document.Null(); }
    bool Bool(bool value) { return m_Document.Bool(value); }
    bool Int(int value) { return m_Document.Int(value); }
    bool Uint(unsigned value) { return m_Document.Uint(value); }
    bool Int64(std::int64_t value) { return m_Document.Int64(value); }
    bool Uint64(std::uint64_t value) { return m_Document.Uint64(value); }
    bool Double(double value) { return m_Document.Double(value); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool copy)
    {
        return m_Document.RawNumber(text, length, copy);
    }
    bool String(const char* text, rapidjson::SizeType length, bool copy)
    {
        return m_Document.String(text, length, copy);
    }
    bool Key(const char* text, rapidjson::SizeType length, bool copy) { return m_Document.Key(text, length, copy); }
    bool StartObject() { return Enter() && m_Document.StartObject(); }
    bool EndObject(rapidjson::SizeType members)
    {
        --m_Depth;
        return m_Document.EndObject(members);
    }
    bool StartArray() { return Enter() && m_Document.StartArray(); }
    bool EndArray(rapidjson::SizeType elements)
    {
        --m_Depth;
        return m_Document.EndArray(elements);
    }

private:
    bool Enter()
    {
        m_TooDeep = ++m_Depth > m_Limit;
        return !m_TooDeep;
    }

    rapidjson::Document& m_Document;
    const unsigned m_Limit;
    unsigned m_Depth = 0;
    bool m_TooDeep = false;
};

} // namespace json_nesting

// Parses `text` (one JSON value, white space around it) into `document` with rapidjson's default
// rules, iteratively; at most `limit` levels of objects and arrays. On an error the document keeps
// the value it had.
inline SJsonReading ReadJsonText(rapidjson::Document& document, std::string_view text,
                                 unsigned limit = kMaxJsonNesting)
{
    SJsonReading reading;
    auto generate = [&](rapidjson::Document& target) {
        rapidjson::MemoryStream bytes(text.data(), text.size());
        rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> in(bytes);
        json_nesting::LimitedHandler handler(target, limit);
        rapidjson::Reader reader;
        reading.result = reader.Parse<rapidjson::kParseIterativeFlag>(in, handler);
        reading.tooDeep = handler.tooDeep();
        return !reading.result.IsError();
    };
    document.Populate(generate);
    return reading;
}

// "objects and arrays nest deeper than 64 levels"
inline std::string JsonNestingWords(unsigned limit = kMaxJsonNesting)
{
    return "objects and arrays nest deeper than " + std::to_string(limit) + " levels";
}
