#include "benchsim/file/BenchFileText.h"

#include <cstdint>
#include <sstream>

#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "groundwork/TextPlace.h"

namespace BenchFile {

namespace {

// Builds the document as rapidjson's own handler does, and ends the parse at the first object or
// array past the nesting limit: whatever reads the document afterwards may recurse once a level.
class NestingLimitedHandler
{
public:
    explicit NestingLimitedHandler(rapidjson::Document& document) : m_Document(document) {}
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
        m_TooDeep = ++m_Depth > kMaxNesting;
        return !m_TooDeep;
    }

    rapidjson::Document& m_Document;
    unsigned m_Depth = 0;
    bool m_TooDeep = false;
};

} // namespace

rapidjson::Document ParseBenchText(std::string_view text, const std::string& name)
{
    rapidjson::Document document;
    rapidjson::ParseResult result;
    bool tooDeep = false;
    auto generate = [&](rapidjson::Document& target) {
        rapidjson::MemoryStream bytes(text.data(), text.size());
        rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> in(bytes);
        NestingLimitedHandler handler(target);
        rapidjson::Reader reader;
        result = reader.Parse<rapidjson::kParseIterativeFlag>(in, handler);
        tooDeep = handler.tooDeep();
        return !result.IsError();
    };
    document.Populate(generate);
    if (!result.IsError())
        return document;
    std::ostringstream message;
    if (tooDeep)
        // The parse ends at the bracket that goes past the limit.
        message << name << ": objects and arrays nest deeper than " << kMaxNesting << " levels at "
                << PlaceInTextWords(text, result.Offset());
    else
        message << name << ": not valid JSON at " << PlaceInTextWords(text, result.Offset()) << ": "
                << rapidjson::GetParseError_En(result.Code());
    throw BenchFileError(message.str());
}

} // namespace BenchFile
