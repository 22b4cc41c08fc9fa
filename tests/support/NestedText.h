#pragma once
// Texts nested as deep as a test asks, for the tests of the readers of outside input: each
// refuses nesting past its limit, naming the place, and a very deep text neither crashes it nor
// exhausts its stack.
#include <cstddef>
#include <string>
#include <vector>

namespace benchtest {

// Far past every reader's limit, and deep enough to exhaust the stack of a reader that recursed
// once a level.
inline constexpr std::size_t kVeryDeep = 200000;

// The depths a reader's test tries, with arrays and with objects: at its limit, one past it, and
// very deep.
struct SNesting {
    std::size_t levels;
    bool arrays;
    std::string name;
};

inline std::vector<SNesting> NestingsAround(std::size_t limit)
{
    std::vector<SNesting> nestings;
    for (const std::size_t levels : {limit, limit + 1, kVeryDeep})
        for (const bool arrays : {false, true})
            nestings.push_back({levels, arrays, std::to_string(levels) + " levels of " + (arrays ? "arrays" : "objects")});
    return nestings;
}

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

// `levels` XML elements `<name>` in one another, the outermost the first, around `inner`.
inline std::string NestedXml(std::size_t levels, const std::string& name, const std::string& inner = "")
{
    std::string text;
    text.reserve(levels * (2 * name.size() + 5) + inner.size());
    for (std::size_t level = 0; level < levels; ++level)
        text += "<" + name + ">";
    text += inner;
    for (std::size_t level = 0; level < levels; ++level)
        text += "</" + name + ">";
    return text;
}

// The offset of the bracket that opens the `level`th level of a JSON text whose every bracket up
// to it opens a level (none stands in a string, none closes).
inline std::size_t JsonLevelOffset(const std::string& text, std::size_t level)
{
    std::size_t offset = 0;
    for (std::size_t opened = 1; opened < level; ++opened)
        offset = text.find_first_of("{[", offset) + 1;
    return text.find_first_of("{[", offset);
}

// "line 1, column C" of that bracket in a one-line text.
inline std::string JsonLevelPlace(const std::string& text, std::size_t level)
{
    return "line 1, column " + std::to_string(JsonLevelOffset(text, level) + 1);
}

} // namespace benchtest
