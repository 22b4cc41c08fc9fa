#include "groundwork/FormattedString.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Built(const CSimpleBuffer& buffer)
{
    return buffer.Data() != nullptr ? std::string(buffer.Data()) : std::string();
}

TEST(DoBuild, PrefixesTheIndent)
{
    struct Row { FormatIndent indent; const char* format; std::string expected; };
    const Row rows[] = {
        {{4, ' '}, "%s=%d", "    a=5"},
        {{0, '\0'}, "%s=%d", "a=5"},
        {{3, '>'}, "", ">>>"},
        {{0, '\0'}, "", ""},
    };
    for (const Row& row : rows) {
        CSimpleBuffer out;
        CBasicFlatString::DoBuild(out, row.indent, row.format, "a", 5);
        EXPECT_EQ(Built(out), row.expected) << row.format;
    }
}

TEST(DoBuild, LongFormatsAndTextsGrowTheBuffers)
{
    const std::string longFormat = std::string(600, 'f') + "%s" + std::string(600, 'g');
    const std::string longArgument(3000, 'x');
    CSimpleBuffer out;
    CBasicFlatString::DoBuild(out, FormatIndent(2, ' '), longFormat, longArgument);
    EXPECT_EQ(Built(out), "  " + std::string(600, 'f') + longArgument + std::string(600, 'g'));
    EXPECT_EQ(out.Capacity() % 1024, 0u);

    CBasicFlatString(out, "short %d", 1);
    EXPECT_EQ(Built(out), "short 1") << "the grown buffers serve a short format too";
}

TEST(DoBuild, ImpossibleIndentThrowsTheAllocationError)
{
    CSimpleBuffer out;
    EXPECT_THROW(CBasicFlatString::DoBuild(out, FormatIndent(~std::uint64_t{0} - 1, ' '), "%s", "text"),
                 std::bad_alloc);
}

TEST(DoBuild, FormatIsTakenUpToItsLengthOnly)
{
    const char text[] = "%d and more";
    CSimpleBuffer out;
    CBasicFlatString(out, sv_wrapper(text, 2), 42);
    EXPECT_EQ(Built(out), "42");
}

TEST(DoBuild, ArgumentsAreConverted)
{
    const CSafeString safe("safe");
    const std::string standard("std");
    const std::optional<CSafeString> optional(CSafeString("opt"));
    const char array[] = "array";
    enum class EColour : std::uint8_t { Blue = 3 };
    CFormattedString nested("nested");
    CSimpleBuffer out;
    CBasicFlatString(out, "%s|%s|%s|%s|%s|%s|%s|%d|%d|%.1f", safe, standard, optional, array, nested,
                     sv_wrapper("view!", 4), std::string_view("sv!", 2), EColour::Blue, true, 2.5f);
    EXPECT_EQ(Built(out), "safe|std|opt|array|nested|view|sv|3|1|2.5");
}

TEST(DoBuild, EmptyOptionalThrowsBeforeFormatting)
{
    CSimpleBuffer out;
    CBasicFlatString(out, "kept");
    try {
        CBasicFlatString(out, "%s", std::optional<CSafeString>());
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "PrintfArgument: std::optional must have a value.");
    }
    EXPECT_EQ(Built(out), "kept");
}

TEST(DoBuild, TwoThreadsFormatAtOnceWithoutMixingTheirTexts)
{
    constexpr int kRounds = 2000;
    std::vector<std::string> failures[2];
    auto worker = [&](int id) {
        CSimpleBuffer out;
        for (int round = 0; round < kRounds; ++round) {
            CBasicFlatString::DoBuild(out, FormatIndent(id, '#'), "thread %d round %d %s", id, round,
                                      std::string(static_cast<std::size_t>(round % 1500), 'a' + id));
            const std::string expected = std::string(id, '#') + "thread " + std::to_string(id) + " round " +
                                         std::to_string(round) + " " +
                                         std::string(static_cast<std::size_t>(round % 1500), 'a' + id);
            if (Built(out) != expected)
                failures[id].push_back(Built(out));
        }
    };
    std::thread first(worker, 0), second(worker, 1);
    first.join();
    second.join();
    EXPECT_TRUE(failures[0].empty());
    EXPECT_TRUE(failures[1].empty());
}

TEST(FormattedString, StartsWithTwoSpacesPerIndentLevel)
{
    struct Row { std::uint64_t level; const char* expected; };
    const Row rows[] = {{0, "x=5"}, {1, "  x=5"}, {2, "    x=5"}};
    for (const Row& row : rows) {
        CIndentScope indent(row.level);
        const CFormattedString text("x=%d", 5);
        EXPECT_STREQ(text.Text(), row.expected);
    }
    EXPECT_EQ(CFormattedString::m_sIndentLevel.load(), 0u);
}

TEST(FormattedString, NullFormatCountsAsEmptyAndCopiesOwnTheirText)
{
    const CFormattedString empty(nullptr);
    EXPECT_STREQ(empty.Text(), "");
    EXPECT_STREQ(CFormattedString().Text(), "");
    CFormattedString copy(empty);
    {
        const CFormattedString source("value %u", 7u);
        copy = source;
    }
    EXPECT_STREQ(copy.Text(), "value 7");
    EXPECT_EQ(CSafeString(copy), CSafeString("value 7"));
}

} // namespace
