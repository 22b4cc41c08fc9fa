#include "groundwork/FlatString.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdint>
#include <string>

namespace {

template <typename... Args>
std::string Format(const char* format, const Args&... args)
{
    CSimpleBuffer out;
    CBasicFlatString(out, format, args...);
    return out.Data() != nullptr ? std::string(out.Data()) : std::string();
}

template <typename... Args>
std::string Refusal(const char* format, const Args&... args)
{
    try {
        Format(format, args...);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no exception)";
}

TEST(PrintfFormat, ArgumentsTakeTheTypeTheirConversionNames)
{
    const std::uint32_t u32 = 0xFFFFFFFFu;
    const std::uint8_t byte = 0xAB;
    const std::int64_t big = -5000000000LL;
    struct Row { std::string result; const char* expected; };
    const Row rows[] = {
        {Format("%lu", u32), "4294967295"},
        {Format("%llx", u32), "ffffffff"},
        {Format("%d", u32), "-1"},
        {Format("%u", big), "3589934592"},
        {Format("%lld", big), "-5000000000"},
        {Format("%02X", byte), "AB"},
        {Format("%hhu", 300), "44"},
        {Format("%s|%i|%d|%lu", static_cast<const char*>(nullptr), -7, INT_MIN, 0ul), "(null)|-7|-2147483648|0"},
        {Format("%zu|%jd|%td", std::size_t{7}, INTMAX_MIN, std::ptrdiff_t{-2}), "7|-9223372036854775808|-2"},
        {Format("%f", 3), "3.000000"},
        {Format("%Lf", 1.5), "1.500000"},
        {Format("%.2f", 2.0L), "2.00"},
        {Format("%c%c", 'o', 107), "ok"},
        {Format("%*d|%-*d|%.*s|", 5, 42, 4, 1, 2, "abcdef"), "   42|1   |ab|"},
        {Format("%*d|", -3, 9), "9  |"},
        {Format("100%% %s", "done"), "100% done"},
        {Format("%5s|%-5s|", "ab", "cd"), "   ab|cd   |"},
        {Format("%p", static_cast<const void*>(nullptr)), "(nil)"},
        {Format("%ls", L"wide"), "wide"},
        {Format("no conversions"), "no conversions"},
        {Format("%d extra ignored", 1, 2, 3), "1 extra ignored"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.result, row.expected);
}

TEST(PrintfFormat, ConversionsThatCannotTakeTheirArgumentAreRefused)
{
    int target = 0;
    struct Row { std::string message; const char* expected; };
    const Row rows[] = {
        {Refusal("%s", 5), "Format conversion \"%s\" cannot take argument 1, a signed integer."},
        {Refusal("%d %d", 1, "x"), "Format conversion \"%d\" cannot take argument 2, a text."},
        {Refusal("%d", 1.5), "Format conversion \"%d\" cannot take argument 1, a floating-point number."},
        {Refusal("%x", &target), "Format conversion \"%x\" cannot take argument 1, a pointer."},
        {Refusal("%p", 5u), "Format conversion \"%p\" cannot take argument 1, an unsigned integer."},
        {Refusal("%d and %s", 1), "Format conversion \"%s\" has no argument left (argument 2 is missing)."},
        {Refusal("%n", &target), "Format conversion \"%n\" would write through an argument, which is not allowed."},
        {Refusal("%1$d", 1), "Format conversion \"%1$\" uses a numbered argument, which is not supported."},
        {Refusal("%k", 1), "Format conversion \"%k\" is not a conversion this formatter knows."},
        {Refusal("%Ls", "x"), "Format conversion \"%Ls\" has a length modifier that does not fit the conversion."},
        {Refusal("tail %"), "Format conversion \"%\" is incomplete."},
        {Refusal("%*d", "w", 1), "Format conversion \"%*d\" cannot take argument 1, a text."},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.message, row.expected);
    EXPECT_EQ(target, 0);
}

} // namespace

namespace {

template <typename... Args>
constexpr EFormatCheck Check(std::string_view format)
{
    constexpr std::array<EFormatArgKind, sizeof...(Args) + 1> kinds{kFormatArgKind<Args>..., EFormatArgKind::Signed};
    return CheckPrintfFormat(format, kinds.data(), sizeof...(Args));
}

// The C formatter's text and length for one conversion, whole and cut to a few bytes.
template <typename T>
void ExpectAsTheCFormatter(const char* format, T value)
{
    constexpr std::size_t kCut = 4;
    char expected[1100];
    char cutExpected[kCut];
    char cut[kCut];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int length = std::snprintf(expected, sizeof expected, format, value);
    std::snprintf(cutExpected, sizeof cutExpected, format, value);
#pragma GCC diagnostic pop
    EXPECT_EQ(Format(format, value), expected) << format;
    const CFormatArg arg = MakeFormatArg(value);
    EXPECT_EQ(FormatPrintf(cut, sizeof cut, format, std::span<const CFormatArg>(&arg, 1)), length) << format;
    EXPECT_STREQ(cut, cutExpected) << format;
}

// Integers with a width and the flags '0' or '-' are written without the C formatter, as it would.
TEST(PrintfFormat, PaddedIntegersReadAsTheCFormatterWritesThem)
{
    for (const char* format : {"%08X", "%8x", "%x", "%X", "%-6d", "%05d", "%0-5d", "%-05d", "%0d", "%3u", "%1d",
                               "%999d", "%1000d", "%+5d", "%#x", "% d", "%.3d", "%5i", "%-1u"}) {
        for (const int value : {0, 7, -7, 0xABCD, INT_MIN, INT_MAX})
            ExpectAsTheCFormatter(format, value);
    }
    for (const char* format : {"%016llX", "%llx", "%-20lld", "%020lld", "%lu", "%08lX", "%zu", "%jd", "%5td"}) {
        for (const long long value : {0LL, -1LL, LLONG_MIN, LLONG_MAX, static_cast<long long>(0x9E3779B97F4A7C15ULL)})
            ExpectAsTheCFormatter(format, value);
    }
    for (const unsigned value : {0u, 1u, 0xFFFFFFFFu, 0x80000000u})
        for (const char* format : {"%08X", "%u", "%-9u|", "%d"})
            ExpectAsTheCFormatter(format, value);
}

// The rules a literal format meets at compile time, shown as the check's answers.
TEST(PrintfFormat, CompileTimeCheckFollowsTheRunTimeRules)
{
    struct Row { const char* format; EFormatCheck check; EFormatCheck expected; };
    const Row rows[] = {
        {"%lu", Check<std::uint32_t>("%lu"), EFormatCheck::Fits},
        {"%s %s", Check<CSafeString, std::string>("%s %s"), EFormatCheck::Fits},
        {"%s view", Check<sv_wrapper>("%s"), EFormatCheck::Fits},
        {"%*.*f", Check<int, unsigned, float>("%*.*f"), EFormatCheck::Fits},
        {"%f of int", Check<int>("%f"), EFormatCheck::Fits},
        {"%p of text", Check<const char*>("%p"), EFormatCheck::Fits},
        {"%% only", Check<>("100%%"), EFormatCheck::Fits},
        {"%s of int", Check<int>("%s"), EFormatCheck::WrongArgument},
        {"%d of text", Check<const char*>("%d"), EFormatCheck::WrongArgument},
        {"%d of double", Check<double>("%d"), EFormatCheck::WrongArgument},
        {"star of text", Check<const char*, int>("%*d"), EFormatCheck::WrongArgument},
        {"too few", Check<int>("%d %d"), EFormatCheck::TooFewArguments},
        {"%n", Check<int*>("%n"), EFormatCheck::BadConversion},
        {"%Ls", Check<const char*>("%Ls"), EFormatCheck::BadConversion},
        {"trailing %", Check<>("50%"), EFormatCheck::BadConversion},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.check, row.expected) << row.format;
    static_assert(Check<std::uint8_t, std::int64_t>("%02X %lld") == EFormatCheck::Fits);
}

} // namespace
