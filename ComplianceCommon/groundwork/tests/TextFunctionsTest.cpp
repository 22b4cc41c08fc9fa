#include "groundwork/TextFunctions.h"
#include "groundwork/UtfConvert.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

std::vector<std::string> AsStrings(const std::vector<CSafeString>& parts)
{
    std::vector<std::string> result;
    for (const CSafeString& part : parts)
        result.emplace_back(part.whole());
    return result;
}

TEST(StringSplit, KeepsEveryEmptyPart)
{
    struct Row { sv_wrapper text; sv_wrapper separator; std::vector<std::string> expected; };
    const Row rows[] = {
        {"a,,b", ",", {"a", "", "b"}},
        {"", ",", {""}},
        {"a,", ",", {"a", ""}},
        {",a", ",", {"", "a"}},
        {"a::b::c", "::", {"a", "b", "c"}},
        {"ab", "", {"", "a", "b", ""}},
        {sv_wrapper("a\0b,c", 5), ",", {"a\0b"s, "c"}},
        {"\xFF,x", ",", {"\xEF\xBF\xBD", "x"}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(AsStrings(StringSplit(row.text, row.separator)), row.expected) << std::string(row.text.view());
}

TEST(StringJoin, PutsTheSeparatorBetweenEveryTwoItems)
{
    struct Row { std::vector<CSafeString> items; const char* separator; const char* expected; };
    const Row rows[] = {
        {{"", "a"}, ",", ",a"},
        {{"a", "", "b"}, ",", "a,,b"},
        {{"x"}, ",", "x"},
        {{}, ",", ""},
        {{CSafeString(sv_wrapper("a\0hidden", 8)), "b"}, "-", "a-b"},
        {{"\xC3\xA9", "\xE2\x82\xAC"}, " / ", "\xC3\xA9 / \xE2\x82\xAC"},
    };
    for (const Row& row : rows)
        EXPECT_STREQ(StringJoin(row.items, row.separator).get(), row.expected);
}

TEST(CaseMapping, ChangesOnlyAsciiLettersUnderTheClassicLocale)
{
    EXPECT_EQ(ToUpper("abc-\xC3\xA9-xyz"), CSafeString("ABC-\xC3\xA9-XYZ"));
    EXPECT_EQ(ToLower("ABC-\xC3\x89-XYZ"), CSafeString("abc-\xC3\x89-xyz"));
}

TEST(Plural, NounsAndVerbsTakeTheirSAtDifferentCounts)
{
    struct Row { CSafeString result; const char* expected; };
    const Row rows[] = {
        {PluralNoun(1, "test"), "test"},        {PluralNoun(0, "test"), "tests"},
        {PluralNoun(2, "test"), "tests"},       {PluralVerb(1, "run"), "runs"},
        {PluralVerb(3, "run"), "run"},          {PluralNoun(1, "child", "children"), "children"},
        {PluralVerb(7, "is", "are"), "are"},    {PluralNoun(5, "item", ""), "items"},
    };
    for (const Row& row : rows)
        EXPECT_STREQ(row.result.get(), row.expected);
}

TEST(UtfConvert, RoundTripsAndReplacesMalformedInput)
{
    const auto utf16 = Utf8ToUtf16("gr\xC3\xBC\xC3\x9F \xE2\x82\xAC");
    EXPECT_EQ(*utf16, u"gr\u00FC\u00DF \u20AC");
    EXPECT_EQ(*Utf16ToUtf8(u16sv_wrapper(*utf16)), "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC");
    EXPECT_EQ(*Utf8ToUtf16("\xFF"), u"\uFFFD");
    EXPECT_EQ(*StdWStrToUtf8(wsv_wrapper(L"\U0001F600")), "\xF0\x9F\x98\x80");
}

TEST(UtfConvert, ResultIsFreedByTheLibraryThatMadeIt)
{
    auto result = Utf8ToUtf16("x");
    using Deleter = void (*)(std::u16string*);
    const Deleter* deleter = result.get_deleter().target<Deleter>();
    ASSERT_NE(deleter, nullptr);
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(*deleter), &info), 0);
    EXPECT_NE(std::string(info.dli_fname).find("libgroundwork.so"), std::string::npos) << info.dli_fname;
}

} // namespace
