#pragma once
// Texts nested as deep as a test asks, for the tests of the readers of outside input: each
// refuses nesting past its limit, naming the place, and a very deep text neither crashes it nor
// exhausts its stack.
#include <cstddef>
#include <string>

namespace benchtest {

// Far past every reader's limit, and deep enough to exhaust the stack of a reader that recursed
// once a level.
inline constexpr std::size_t kVeryDeep = 200000;

// `levels` JSON arrays, or objects of the one member "x", in one another, the outermost the first.
inline std::string NestedJson(std::size_t levels, bool arrays)
{
    std::string text;
    text.reserve(levels * 6);
    for (std::size_t level = 1; level < levels; ++level)
        text += arrays ? "[" : "{\"x\":";
    text += levels == 0 ? "" : arrays ? "[]" : "{}";
    text.append(levels == 0 ? 0 : levels - 1, arrays ? ']' : '}');
    return text;
}

// "line 1, column C" of the bracket that opens the `level`th level of a one-line JSON text whose
// every bracket opens a level (none stands in a string).
inline std::string JsonLevelPlace(const std::string& text, std::size_t level)
{
    std::size_t column = 0;
    for (std::size_t opened = 0; opened < level; ++opened)
        column = text.find_first_of("{[", column) + 1;
    return "line 1, column " + std::to_string(column);
}

} // namespace benchtest
