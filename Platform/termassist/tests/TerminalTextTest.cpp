/*
 * Checks the text layer below the dialogs with tables of input and expected output: how text is
 * broken into rows, which bytes are masked, and how many columns a character takes. The functions
 * are called directly and need no terminal.
 */
#include "termassist/TerminalText.h"

#include <gtest/gtest.h>

namespace {

using termassist::CodePointColumns;
using termassist::LayoutRows;
using termassist::PrintableText;

struct LayoutCase
{
    const char* name;
    const char* text;
    int columns;
    std::vector<std::string> rows;
};

void PrintTo(const LayoutCase& c, std::ostream* out)
{
    *out << c.name;
}

// In "abcdef\tg" at width 8 the tab runs from column 6 to 8 as two spaces and fills the row, so
// "g" starts the next. After "abc" at width 4 one column is left, too few for a two-column
// character, which moves down whole. Literals such as "\xa9" "cd" are split because a hexadecimal
// escape would otherwise take in the letters after it.
const LayoutCase kLayoutCases[] = {
    {"Empty", "", 10, {""}},
    {"OneLine", "Value?", 10, {"Value?"}},
    {"FinalLineFeedAddsNoRow", "Value?\n", 10, {"Value?"}},
    {"OnlyOneFinalLineFeedIsDropped", "a\n\n", 10, {"a", ""}},
    {"BlankLineKept", "a\n\nb", 10, {"a", "", "b"}},
    {"ExactWidthFits", "abcde", 5, {"abcde"}},
    {"LongLineBreaksAtWidth", "abcdefghijkl", 5, {"abcde", "fghij", "kl"}},
    {"TabToNextStop", "a\tb", 20, {"a       b"}},
    {"TabStopsAtRowEnd", "abcdef\tg", 8, {"abcdef  ", "g"}},
    {"CarriageReturnDropped", "line\r\nnext", 10, {"line", "next"}},
    {"EscapeShownAsQuestionMark", "\x1b[2Jx", 10, {"?[2Jx"}},
    {"MultiByteCharacterNotSplit", "ab\xc3\xa9" "cd", 3, {"ab\xc3\xa9", "cd"}},
    {"WideCharacterMovesToNextRow", "abc\xe6\xbc\xa2", 4, {"abc", "\xe6\xbc\xa2"}},
    {"CombiningMarkStaysWithItsLetter", "abe\xcc\x81" "c", 3, {"abe\xcc\x81", "c"}},
    {"MalformedByteShownAsQuestionMark", "a\xff" "b", 10, {"a?b"}},
    {"TruncatedSequenceShownAsQuestionMark", "a\xe6\xbc", 10, {"a??"}},
    {"WideCharacterWiderThanRowGetsItsOwnRow", "\xe6\xbc\xa2\xe6\xbc\xa2", 1, {"\xe6\xbc\xa2", "\xe6\xbc\xa2"}},
    {"ZeroColumnsTreatedAsOne", "ab", 0, {"a", "b"}},
};

class LayoutRowsTest : public testing::TestWithParam<LayoutCase>
{
};

TEST_P(LayoutRowsTest, BreaksTextIntoTerminalRows)
{
    const LayoutCase& c = GetParam();
    EXPECT_EQ(LayoutRows(c.text, c.columns), c.rows);
}

INSTANTIATE_TEST_SUITE_P(Texts, LayoutRowsTest, testing::ValuesIn(kLayoutCases),
                         [](const testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

// Masking replaces characters, not sequences: only the escape and the bell of a title sequence
// become '?', and the rest stays readable. The C1 control takes two bytes in UTF-8 but gives a
// single '?'.
TEST(PrintableText, KeepsLayoutAndMasksControls)
{
    struct Case
    {
        const char* text;
        const char* printable;
    } const cases[] = {
        {"plain text", "plain text"},
        {"a\tb\nc", "a\tb\nc"},
        {"dos\r\n", "dos\n"},
        {"\x1b]0;title\x07", "?]0;title?"},
        {"del\x7f", "del?"},
        {"c1\xc2\x9b" "2J", "c1?2J"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
        {"bad\xc3", "bad?"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrintableText(c.text), c.printable) << c.text;
    }
}

// The zero-width space U+200B takes no column although it is no combining mark, and the
// box-drawing line U+2500 counts as narrow.
TEST(CodePointColumns, CountsTerminalColumns)
{
    struct Case
    {
        char32_t codePoint;
        int columns;
    } const cases[] = {
        {U'a', 1}, {U'\u00e9', 1}, {U'\u0301', 0}, {U'\u200b', 0},
        {U'\u6f22', 2}, {U'\uac00', 2}, {U'\U0001F600', 2}, {U'\u2500', 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CodePointColumns(c.codePoint), c.columns) << static_cast<unsigned>(c.codePoint);
    }
}

} // namespace
