#include "xml/internal/FileText.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <ios>
#include <iterator>
#include <string>
#include <string_view>

namespace {

struct SEncoding {
    std::size_t unit; // bytes per code unit
    bool bigEndian;
    std::size_t skip; // bytes of the byte-order mark
};

SEncoding DetectEncoding(std::string_view bytes)
{
    struct SSignature {
        std::string_view start;
        SEncoding encoding;
    };
    using namespace std::string_view_literals;
    // Longest first: a UTF-32 mark begins like a UTF-16 one.
    static constexpr std::array<SSignature, 9> kSignatures{{
        {"\x00\x00\xFE\xFF"sv, {4, true, 4}},
        {"\xFF\xFE\x00\x00"sv, {4, false, 4}},
        {"\x00\x00\x00\x3C"sv, {4, true, 0}},
        {"\x3C\x00\x00\x00"sv, {4, false, 0}},
        {"\xEF\xBB\xBF"sv, {1, false, 3}},
        {"\xFE\xFF"sv, {2, true, 2}},
        {"\xFF\xFE"sv, {2, false, 2}},
        {"\x00\x3C"sv, {2, true, 0}},
        {"\x3C\x00"sv, {2, false, 0}},
    }};
    for (const SSignature& signature : kSignatures)
        if (bytes.starts_with(signature.start))
            return signature.encoding;
    return {1, false, 0};
}

// The end of the tag that starts at `at`: its '>', outside the attribute values.
std::size_t TagEnd(std::string_view text, std::size_t at)
{
    char quote = '\0';
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        if (quote != '\0')
            quote = text[i] == quote ? '\0' : quote;
        else if (text[i] == '"' || text[i] == '\'')
            quote = text[i];
        else if (text[i] == '>')
            return i;
    }
    return std::string_view::npos;
}

} // namespace

std::string XmlFileCharacters(std::istream& file)
{
    std::string bytes;
    try {
        bytes.assign(std::istreambuf_iterator<char>(file), {});
    } catch (const std::ios_base::failure&) {
        return {}; // a folder, or a read error: the parser reports it
    }
    const SEncoding encoding = DetectEncoding(bytes);
    if (encoding.unit == 1)
        return bytes.substr(encoding.skip);
    std::string characters;
    characters.reserve(bytes.size() / encoding.unit);
    for (std::size_t at = encoding.skip; at + encoding.unit <= bytes.size(); at += encoding.unit) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < encoding.unit; ++i)
            value = (value << 8) |
                    static_cast<unsigned char>(bytes[at + (encoding.bigEndian ? i : encoding.unit - 1 - i)]);
        characters.push_back(value < 0x80 ? static_cast<char>(value) : '\x80');
    }
    return characters;
}

std::optional<SFilePlace> FindDocumentTypeDeclaration(std::string_view prolog)
{
    std::size_t at = 0;
    while (true) {
        at = prolog.find_first_not_of(" \t\r\n", at);
        if (at == std::string_view::npos || prolog[at] != '<')
            return std::nullopt;
        const std::string_view rest = prolog.substr(at);
        if (rest.starts_with("<!DOCTYPE"))
            return PlaceInText(prolog, at);
        const bool instruction = rest.starts_with("<?");
        if (!instruction && !rest.starts_with("<!--"))
            return std::nullopt; // the root element, or something the parser refuses
        const std::string_view end = instruction ? "?>" : "-->";
        const std::size_t close = prolog.find(end, at + (instruction ? 2 : 4));
        if (close == std::string_view::npos)
            return std::nullopt;
        at = close + end.size();
    }
}

std::optional<SFilePlace> FindElementNestedDeeperThan(std::string_view text, std::uint64_t limit)
{
    struct SNoElements {
        std::string_view start;
        std::string_view end;
    };
    // "<!" alone last, as the others may start with it (a document type declaration is refused
    // before).
    static constexpr std::array<SNoElements, 4> kNoElements{{
        {"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}, {"<!", ">"}}};
    std::uint64_t depth = 0;
    for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at)) {
        const std::string_view rest = text.substr(at);
        const auto skipped = std::find_if(kNoElements.begin(), kNoElements.end(),
                                          [&](const SNoElements& markup) { return rest.starts_with(markup.start); });
        const std::size_t end = skipped != kNoElements.end() ? text.find(skipped->end, at + skipped->start.size())
                                                             : TagEnd(text, at);
        if (end == std::string_view::npos)
            return std::nullopt; // not well-formed: the parser says where
        if (skipped != kNoElements.end()) {
            at = end + skipped->end.size();
            continue;
        }
        if (rest.starts_with("</")) {
            depth -= depth != 0 ? 1 : 0;
        } else {
            if (depth + 1 > limit)
                return PlaceInText(text, at);
            // An empty element ("<a/>") opens no level for what follows.
            depth += text[end - 1] != '/' ? 1 : 0;
        }
        at = end + 1;
    }
    return std::nullopt;
}

SFilePlace PlaceInFile(std::istream& file, std::uint64_t offset)
{
    return PlaceInText(XmlFileCharacters(file), static_cast<std::size_t>(offset));
}
