/*
 * Checks the string class and its narrow, wide and UTF-16 view wrappers against literal texts,
 * mostly through the class's own operator==. Where a NUL may sit inside a text, the comparison
 * goes through Bytes() instead, because a C string ends at its first NUL. Tables are built in full
 * before their loop runs, so an exception while building one fails the test before a row is
 * checked. The tests share no state and can run alone or in any order.
 */
#include "groundwork/SafeString.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

namespace {

using namespace std::string_literals;

// Copies through whole(), which keeps the bytes after an embedded NUL; comparing get() as a C
// string would hide them.
std::string Bytes(const CSafeString& s)
{
    return std::string(s.whole());
}

TEST(SvWrapper, NullPointerMakesAnInvalidEmptyView)
{
    const sv_wrapper fromNull(static_cast<const char*>(nullptr));
    EXPECT_FALSE(fromNull.is_valid());
    EXPECT_EQ(fromNull.size(), 0u);
    EXPECT_TRUE(sv_wrapper("").is_valid());
    EXPECT_EQ(fromNull, sv_wrapper("")) << "two empty views are equal whatever their validity";
    EXPECT_EQ(CSafeString(fromNull).size(), 0u);
}

TEST(SvWrapper, OrdersUnsignedBytesThenLength)
{
    EXPECT_TRUE(sv_wrapper("ab") < sv_wrapper("abc"));
    // The lead byte 0xC3 is 195 unsigned, above 'z' at 122. Compared as signed char it would be
    // -61 and sort first.
    EXPECT_TRUE(sv_wrapper("z") < sv_wrapper("\xC3\xA9"));
    EXPECT_FALSE(sv_wrapper("abc") < sv_wrapper("ab"));
}

TEST(SafeString, NullDefaultAndEmptyAreEmptyWithATerminatedTextAndCanBeWritten)
{
    const CSafeString fromNull(static_cast<const char*>(nullptr));
    const CSafeString byDefault;
    const CSafeString fromEmpty("");
    const CSafeString copyOfEmpty(fromEmpty);
    // Pointers, because a list of values would hold copies and the loop would then examine those
    // instead of the four objects above.
    for (const CSafeString* s : {&fromNull, &byDefault, &fromEmpty, &copyOfEmpty}) {
        ASSERT_NE(s->get(), nullptr);
        EXPECT_STREQ(s->get(), "");
        EXPECT_TRUE(s->empty());
        EXPECT_EQ(*s, CSafeString("")) << "every empty text is equal";
        EXPECT_EQ(s->begin(), s->end());
        CSafeString written(*s);
        written += "ab";
        // Writes through operator[] and data() both land in the copy: "ab" becomes "ac", then
        // "xc".
        written[1] = 'c';
        *written.data() = 'x';
        EXPECT_EQ(written, CSafeString("xc"));
        EXPECT_TRUE(s->empty()) << "writing a copy leaves the original";
        CSafeString appended(*s);
        appended.append(2, 'z');
        EXPECT_EQ(appended, CSafeString("zz"));
    }
}

TEST(SafeString, ViewWithNullPointerAndLengthIsRefused)
{
    // A null pointer is accepted as empty only without a length; claiming 3 bytes behind it must
    // throw.
    EXPECT_THROW(CSafeString(sv_wrapper(nullptr, 3)), std::logic_error);
}

TEST(SafeString, EmbeddedNulCountsInSizeButStopsTheTextViews)
{
    // The explicit length 5 brings the bytes after the NUL into the view.
    const CSafeString withNul(sv_wrapper("ab\0cd", 5));
    EXPECT_EQ(withNul.size(), 5u);
    EXPECT_EQ(static_cast<std::string_view>(withNul), "ab");
    EXPECT_EQ(Bytes(withNul + CSafeString("!")), "ab\0cd!"s) << "operator+ keeps every byte";
    CSafeString target("x");
    target += withNul;
    // 'x' plus the two bytes before the NUL gives 3 bytes, where operator+ above gave all 5 and
    // the "!".
    EXPECT_EQ(Bytes(target), "xab") << "+= appends only up to the first NUL";
}

TEST(SafeString, CopyAndMoveGiveIndependentValues)
{
    CSafeString original("text");
    CSafeString copy(original);
    copy += "!";
    EXPECT_EQ(original, CSafeString("text"));
    CSafeString moved(std::move(original));
    EXPECT_EQ(moved, CSafeString("text"));
    original = copy; // a moved-from string takes storage again by assignment
    EXPECT_EQ(original, CSafeString("text!"));

    CSafeString left("left"), right("right");
    left = std::move(right);
    EXPECT_EQ(left, CSafeString("right"));
    EXPECT_EQ(right, CSafeString("left")) << "move assignment exchanges the texts";
}

TEST(SafeString, SetAcceptsAViewIntoItself)
{
    CSafeString s("hello world");
    // The view points into the buffer being replaced: offset 6 skips "hello ", and 5 bytes remain.
    // An implementation that released or overwrote that buffer before reading the view would break
    // here.
    s.set(sv_wrapper(s.get() + 6, 5));
    EXPECT_EQ(s, CSafeString("world"));
}

TEST(SafeString, CompareAndLessOrderUnsignedBytesThenLength)
{
    struct Row { const char* a; const char* b; int sign; };
    const Row rows[] = {
        {"ab", "abc", -1}, {"abc", "ab", 1}, {"z", "\xC3\xA9", -1}, {"same", "same", 0}, {"", "", 0},
    };
    for (const Row& row : rows) {
        const int result = CSafeString(row.a).compare(row.b);
        // Reduces the result to -1, 0 or 1, so compare() may return any magnitude as long as its
        // sign is right.
        EXPECT_EQ((result > 0) - (result < 0), row.sign) << row.a << " vs " << row.b;
        EXPECT_EQ(std::less<CSafeString>()(row.a, row.b), row.sign < 0) << row.a << " vs " << row.b;
    }
    // Inserted out of order; each value is the key's expected rank, so iteration must count 1, 2,
    // 3, 4.
    const std::map<CSafeString, int> keyed{{"abc", 2}, {"ab", 1}, {"\xC3\xA9", 4}, {"z", 3}};
    int expected = 1;
    for (const auto& [key, value] : keyed)
        EXPECT_EQ(value, expected++) << key.get();
}

TEST(SafeString, ComparesWithPlainTextEitherWayRound)
{
    const CSafeString s("abc");
    EXPECT_TRUE(s == "abc");
    EXPECT_TRUE("abc" == s);
    EXPECT_TRUE(s != "abd");
    EXPECT_TRUE(s == std::string("abc"));
    // Needs the conversion to be implicit. The view owns nothing, so s has to outlive it.
    const std::string_view view = s;
    EXPECT_EQ(view, "abc");
}

TEST(SafeString, SubstrBoundaries)
{
    const CSafeString s("abcdef");
    EXPECT_EQ(s.substr(2, 3), CSafeString("cde"));
    EXPECT_EQ(s.substr(4, 100), CSafeString("ef"));
    // Position 6 equals the size and is still valid, giving an empty text; 7 is past it and
    // throws. A count that is too long is cut to what is left.
    EXPECT_TRUE(s.substr(6, 5).empty());
    EXPECT_THROW(s.substr(7, 1), std::out_of_range);
}

TEST(SafeString, AppendForms)
{
    CSafeString s;
    // The view form takes a position and a count: from 1, at most 10, so "xyz" gives "yz". The
    // pointer form with length 3 keeps its NUL, making 12 bytes in all once 'e' is added.
    s.append("ab").append({'c', 'd'}).append(sv_wrapper("xyz"), 1, 10).append("q\0r", 3).append(2, '-');
    s += 'e';
    EXPECT_EQ(Bytes(s), "abcdyzq\0r--e"s);
    EXPECT_THROW(s.append(sv_wrapper("ab"), 3, 1), std::out_of_range);
}

TEST(SafeString, ConcatenationTable)
{
    const CSafeString withNul(sv_wrapper("r\0s", 3));
    struct Row { const char* name; CSafeString result; std::string expected; };
    // A char before a const string stops at the NUL ("xr"), while before a temporary it keeps all
    // bytes ("xr\0s"). Expected texts holding a NUL need the s suffix, or they would end there
    // too.
    const Row rows[] = {
        {"string + string", CSafeString("a") + withNul, "ar\0s"s},
        {"string + char", CSafeString("a") + 'b', "ab"},
        {"string + text", CSafeString("a") + "bc", "abc"},
        {"char + const string", 'x' + withNul, "xr"},
        {"char + temporary string", 'x' + CSafeString(withNul), "xr\0s"s},
        {"text + const string", "pre" + withNul, "prer\0s"s},
        {"null text + const string", static_cast<const char*>(nullptr) + withNul, "r\0s"s},
        {"text + temporary string", "pre" + CSafeString("fix"), "prefix"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Bytes(row.result), row.expected) << row.name;
}

TEST(SafeString, NumbersToText)
{
    struct Row { CSafeString text; const char* expected; };
    // Floating values get six decimals and no exponent, so 0.0000001 rounds to "0.000000" and 1e20
    // is written out in full.
    const Row rows[] = {
        {CSafeString::to_string(-123456), "-123456"},
        {CSafeString::to_string(18446744073709551615ull), "18446744073709551615"},
        {CSafeString::to_string(1.5), "1.500000"},
        {CSafeString::to_string(1.5f), "1.500000"},
        {CSafeString::to_string(0.0000001), "0.000000"},
        {CSafeString::to_string(1e20), "100000000000000000000.000000"},
        {CSafeString::to_string(2.25L), "2.250000"},
    };
    for (const Row& row : rows)
        EXPECT_STREQ(row.text.get(), row.expected);
}

TEST(SafeString, DoJoinSkipsLeadingEmptiesAndKeepsASingleItemWhole)
{
    struct Row { const char* name; std::vector<CSafeString> items; CSafeString joined; std::string expected; };
    const std::vector<CSafeString> mixed{"", "a", "", "b"};
    const std::vector<CSafeString> withNul{CSafeString(sv_wrapper("x\0y", 3)), "z"};
    // An empty item gets no separator while nothing precedes it, but a later one does: "", "a",
    // "", "b" gives "a,,b". One item is copied whole; among several, each is cut at its NUL, and a
    // NUL separator adds nothing.
    const Row rows[] = {
        {"empties", mixed, CSafeString::do_join(mixed, ","), "a,,b"},
        {"single", {"x"}, CSafeString::do_join({"x"}, ","), "x"},
        {"single keeps NUL", {withNul[0]}, CSafeString::do_join({withNul[0]}, ","), "x\0y"s},
        {"several stop at NUL", withNul, CSafeString::do_join(withNul, '+'), "x+z"},
        {"none", {}, CSafeString::do_join({}, ","), ""},
        {"NUL separator", {"a", "b"}, CSafeString::do_join({"a", "b"}, '\0'), "ab"},
        {"constructor", mixed, CSafeString(mixed, ';'), "a;;b"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Bytes(row.joined), row.expected) << row.name;

    CSafeString target("old");
    // join() replaces "old" instead of adding to it. The empty item between a and b leaves two
    // separators side by side, hence four dashes.
    EXPECT_EQ(target.join(mixed, sv_wrapper("--")), CSafeString("a----b"));
    EXPECT_EQ(target, CSafeString("a----b"));
}

TEST(SafeString, WideAndUtf16Construction)
{
    // The result is UTF-8: U+00FC becomes C3 BC and U+00DF becomes C3 9F.
    EXPECT_EQ(CSafeString(wsv_wrapper(L"gr\u00FC\u00DF")), CSafeString("gr\xC3\xBC\xC3\x9F"));
    EXPECT_EQ(CSafeString(u16sv_wrapper(u"\u20AC")), CSafeString("\xE2\x82\xAC"));
    CSafeString s;
    s.set(u16sv_wrapper(u"\xD800")); // an unpaired surrogate is replaced, not refused
    // Checks only that something was written, so the choice of replacement stays open.
    EXPECT_FALSE(s.empty());
}

TEST(SafeString, PathAndRepeatConstruction)
{
    EXPECT_EQ(CSafeString("dir/file.txt").to_path(), std::filesystem::path("dir/file.txt"));
    EXPECT_EQ(CSafeString(4, ' '), CSafeString("    "));
}

} // namespace
