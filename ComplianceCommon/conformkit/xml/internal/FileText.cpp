#include "xml/internal/FileText.h"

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

// The file's characters, one byte each: markup is ASCII, a wider character becomes 0x80.
std::string Characters(std::istream& file)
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

} // namespace

std::optional<SFilePlace> FindDocumentTypeDeclaration(std::istream& file)
{
    const std::string text = Characters(file);
    const std::string_view prolog(text);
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

SFilePlace PlaceInFile(std::istream& file, std::uint64_t offset)
{
    return PlaceInText(Characters(file), static_cast<std::size_t>(offset));
}
