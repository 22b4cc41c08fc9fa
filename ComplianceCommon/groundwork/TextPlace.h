#pragma once
// Where a byte offset falls in a text, as a person finds it in an editor: line and column.
// Inline, so that the small programs that read bench files need not load this library.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct STextPlace {
    std::uint64_t line;
    std::uint64_t column;
};

// The line and column (from 1, a column per byte) of the byte at `offset`; an offset past the
// end gives the place just after the last byte.
inline STextPlace PlaceInText(std::string_view text, std::size_t offset)
{
    STextPlace place{1, 1};
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        place.column = text[i] == '\n' ? 1 : place.column + 1;
        place.line += text[i] == '\n' ? 1 : 0;
    }
    return place;
}

// "line L, column C" of the byte at `offset`.
inline std::string PlaceInTextWords(std::string_view text, std::size_t offset)
{
    const STextPlace place = PlaceInText(text, offset);
    return "line " + std::to_string(place.line) + ", column " + std::to_string(place.column);
}
