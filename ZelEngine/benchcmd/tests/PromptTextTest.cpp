#include "benchcmd/ConsolePromptText.h"

#include <gtest/gtest.h>

#include <string>

using namespace command_line_ui;

namespace {

constexpr std::uint64_t kMax = UINT64_MAX;

struct PromptTextCase {
    const char* name;
    const char* caption;
    std::uint64_t maximum;
    std::uint64_t minimum;
    ENumericBase base;
    const char* expected;
};

const PromptTextCase kPromptTextCases[] = {
    {"NoBoundDecimal", "", kMax, 0, ENumericBase::Decimal, "Pick"},
    {"NoBoundHex", "", kMax, 0, ENumericBase::Hexadecimal, "Pick  [hexadecimal]"},
    {"Caption", "More", kMax, 0, ENumericBase::Decimal, "Pick\n\nMore"},
    {"MinimumOnly", "", 0xFFFFFFFF, 5, ENumericBase::Decimal, "Pick  [min: 5, max: 4294967295]"},
    // A 32-bit maximum is a real bound and is shown.
    {"ThirtyTwoBitMaximum", "", 0xFFFFFFFF, 0, ENumericBase::Hexadecimal,
     "Pick  [min: 0h, max: FFFFFFFFh, base: hexadecimal]"},
    {"HexRange", "More", 10, 1, ENumericBase::Hexadecimal, "Pick\n\nMore  [min: 1h, max: Ah, base: hexadecimal]"},
};

class PromptTextTest : public testing::TestWithParam<PromptTextCase> {};

TEST_P(PromptTextTest, ShowsMessageCaptionAndRange)
{
    const PromptTextCase& c = GetParam();
    EXPECT_STREQ(BuildPromptText("Pick", c.caption, c.maximum, c.minimum, c.base).get(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, PromptTextTest, testing::ValuesIn(kPromptTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct AnswerCase {
    const char* name;
    const char* line;
    ENumericBase base;
    std::uint64_t maximum;
    std::uint64_t minimum;
    bool accepted;
    std::uint64_t value;
    const char* reason;
};

const AnswerCase kAnswerCases[] = {
    {"HexPlain", "1f", ENumericBase::Hexadecimal, kMax, 0, true, 31, ""},
    {"HexPrefix", "0x1F", ENumericBase::Hexadecimal, kMax, 0, true, 31, ""},
    {"HexBlanks", "  1f  ", ENumericBase::Hexadecimal, kMax, 0, true, 31, ""},
    {"HexSuffixRefused", "1fh", ENumericBase::Hexadecimal, kMax, 0, false, 0, "Entered \"1fh\" (not a number):"},
    {"DecimalAboveRange", "12", ENumericBase::Decimal, 10, 1, false, 12, "Value must in the range [1, 10]:"},
    {"DecimalBelowRange", "0", ENumericBase::Decimal, 10, 1, false, 0, "Value must in the range [1, 10]:"},
    {"DecimalInRange", "7", ENumericBase::Decimal, 10, 1, true, 7, ""},
    {"HexOutsideRange", "b", ENumericBase::Hexadecimal, 10, 1, false, 11, "Value must in the range [1h, Ah]:"},
    {"MinusRefused", "-1", ENumericBase::Decimal, kMax, 0, false, 0, "Entered \"-1\" (not a number):"},
    {"PlusRefused", "+5", ENumericBase::Decimal, kMax, 0, false, 0, "Entered \"+5\" (not a number):"},
    {"LargestValue", "18446744073709551615", ENumericBase::Decimal, kMax, 0, true, kMax, ""},
    {"BeyondSixtyFourBits", "18446744073709551616", ENumericBase::Decimal, kMax, 0, false, 0,
     "Entered \"18446744073709551616\" (not a number):"},
    {"ThirtyTwoBitMaximumBounds", "4294967296", ENumericBase::Decimal, 0xFFFFFFFF, 0, false, 4294967296,
     "Value must in the range [0, 4294967295]:"},
    {"MinimumWithoutUpperBound", "99999999999", ENumericBase::Decimal, kMax, 5, true, 99999999999, ""},
    {"Words", "seven", ENumericBase::Decimal, kMax, 0, false, 0, "Entered \"seven\" (not a number):"},
};

class IntegerAnswerTest : public testing::TestWithParam<AnswerCase> {};

TEST_P(IntegerAnswerTest, AcceptsOrGivesReason)
{
    const AnswerCase& c = GetParam();
    const IntegerAnswer answer = CheckIntegerAnswer(c.line, c.base, c.maximum, c.minimum);
    EXPECT_EQ(answer.accepted, c.accepted);
    if (answer.problem == ENumberProblem::None) {
        EXPECT_EQ(answer.value, c.value);
    }
    EXPECT_STREQ(answer.reason.get(), c.reason);
}

INSTANTIATE_TEST_SUITE_P(Answers, IntegerAnswerTest, testing::ValuesIn(kAnswerCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RetryPromptLineTest, PutsReasonBeforeRequest)
{
    EXPECT_STREQ(RetryPromptLine("Why:").get(), "Why:   Please enter a valid value: ");
}

TEST(ItemListTest, NumbersItemsFromOne)
{
    EXPECT_STREQ(BuildItemList("Choose", {"a", "b"}).get(), "Choose\n1 - a\n2 - b\n");
}

struct SelectionCase {
    const char* name;
    const char* text;
    bool valid;
    std::vector<std::int32_t> indices;
    const char* error;
};

const SelectionCase kSelectionCases[] = {
    {"SortedDistinct", "3 1 3", true, {0, 2}, ""},
    {"Blanks", "  2  ", true, {1}, ""},
    {"Comma", "1,2", false, {}, "non-numeric character ','"},
    {"AboveCount", "5", false, {}, "out of range: 5"},
    {"Zero", "0", false, {}, "out of range: 0"},
    // Checked before narrowing: 2^32 + 1 must not pass as 1.
    {"WrapsToOne", "4294967297", false, {}, "out of range: 4294967297"},
    {"Sign", "-1", false, {}, "non-numeric character '-'"},
    {"NoNumber", "x", false, {}, ""},
    {"UnreadableTail", "2 x", false, {}, ""},
    {"BeyondSixtyFourBits", "99999999999999999999", false, {}, ""},
};

class SelectionTest : public testing::TestWithParam<SelectionCase> {};

TEST_P(SelectionTest, ParsesSelection)
{
    const SelectionCase& c = GetParam();
    CSafeString error("untouched");
    std::vector<std::int32_t> indices{42};
    EXPECT_EQ(ParseSelection(c.text, error, 3, indices), c.valid);
    EXPECT_EQ(indices, c.indices);
    EXPECT_STREQ(error.get(), c.error);
}

INSTANTIATE_TEST_SUITE_P(Selections, SelectionTest, testing::ValuesIn(kSelectionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SelectionTest, EmptyTextLeavesErrorAlone)
{
    CSafeString error("untouched");
    std::vector<std::int32_t> indices{1};
    EXPECT_FALSE(ParseSelection("", error, 3, indices));
    EXPECT_TRUE(indices.empty());
    EXPECT_STREQ(error.get(), "untouched");
}

} // namespace
