#pragma once
// The printf conversions our formatter accepts, and which argument kinds each
// one takes. The same rules serve the compile-time check of literal formats and
// the run-time walk through the format, so the two cannot disagree.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

enum class EFormatArgKind : std::uint8_t { Signed, Unsigned, Floating, Text, WideText, Pointer };

enum class EPrintfLength : std::uint8_t { None, HH, H, L, LL, BigL, J, Z, T };
enum class EPrintfCategory : std::uint8_t { SignedInt, UnsignedInt, Character, Floating, Text, Pointer, Percent, ErrnoText };
enum class EPrintfProblem : std::uint8_t { None, Numbered, Incomplete, WritesThrough, Unknown, LengthMismatch };

inline constexpr std::array<const char*, 6> kPrintfProblemTexts{
    "",
    "uses a numbered argument, which is not supported.",
    "is incomplete.",
    "would write through an argument, which is not allowed.",
    "is not a conversion this formatter knows.",
    "has a length modifier that does not fit the conversion.",
};

inline constexpr std::array<const char*, 6> kFormatArgKindNames{
    "a signed integer", "an unsigned integer", "a floating-point number", "a text", "a wide text", "a pointer",
};

struct CPrintfLengthRow
{
    std::string_view text;
    EPrintfLength length;
};
// Longer spellings first, so "hh" is not read as "h".
inline constexpr std::array<CPrintfLengthRow, 10> kPrintfLengths{{
    {"hh", EPrintfLength::HH}, {"ll", EPrintfLength::LL}, {"h", EPrintfLength::H}, {"l", EPrintfLength::L},
    {"L", EPrintfLength::BigL}, {"q", EPrintfLength::LL}, {"j", EPrintfLength::J}, {"z", EPrintfLength::Z},
    {"Z", EPrintfLength::Z},   {"t", EPrintfLength::T},
}};

constexpr std::uint32_t PrintfLengthBit(EPrintfLength length)
{
    return 1u << static_cast<unsigned>(length);
}
inline constexpr std::uint32_t kPrintfIntegerLengths =
    PrintfLengthBit(EPrintfLength::None) | PrintfLengthBit(EPrintfLength::HH) | PrintfLengthBit(EPrintfLength::H) |
    PrintfLengthBit(EPrintfLength::L) | PrintfLengthBit(EPrintfLength::LL) | PrintfLengthBit(EPrintfLength::J) |
    PrintfLengthBit(EPrintfLength::Z) | PrintfLengthBit(EPrintfLength::T);
inline constexpr std::uint32_t kPrintfFloatLengths =
    PrintfLengthBit(EPrintfLength::None) | PrintfLengthBit(EPrintfLength::L) | PrintfLengthBit(EPrintfLength::BigL);
inline constexpr std::uint32_t kPrintfWideLengths = PrintfLengthBit(EPrintfLength::None) | PrintfLengthBit(EPrintfLength::L);
inline constexpr std::uint32_t kPrintfPlainLength = PrintfLengthBit(EPrintfLength::None);

struct CPrintfConversionRow
{
    char conversion;
    EPrintfCategory category;
    std::uint32_t lengths; // the length modifiers the conversion takes
};
// "%n" is left out on purpose: a format never writes through an argument.
inline constexpr std::array<CPrintfConversionRow, 19> kPrintfConversions{{
    {'d', EPrintfCategory::SignedInt, kPrintfIntegerLengths},
    {'i', EPrintfCategory::SignedInt, kPrintfIntegerLengths},
    {'o', EPrintfCategory::UnsignedInt, kPrintfIntegerLengths},
    {'u', EPrintfCategory::UnsignedInt, kPrintfIntegerLengths},
    {'x', EPrintfCategory::UnsignedInt, kPrintfIntegerLengths},
    {'X', EPrintfCategory::UnsignedInt, kPrintfIntegerLengths},
    {'c', EPrintfCategory::Character, kPrintfWideLengths},
    {'e', EPrintfCategory::Floating, kPrintfFloatLengths},
    {'E', EPrintfCategory::Floating, kPrintfFloatLengths},
    {'f', EPrintfCategory::Floating, kPrintfFloatLengths},
    {'F', EPrintfCategory::Floating, kPrintfFloatLengths},
    {'g', EPrintfCategory::Floating, kPrintfFloatLengths},
    {'G', EPrintfCategory::Floating, kPrintfFloatLengths},
    {'a', EPrintfCategory::Floating, kPrintfFloatLengths},
    {'A', EPrintfCategory::Floating, kPrintfFloatLengths},
    {'s', EPrintfCategory::Text, kPrintfWideLengths},
    {'p', EPrintfCategory::Pointer, kPrintfPlainLength},
    {'%', EPrintfCategory::Percent, kPrintfPlainLength},
    {'m', EPrintfCategory::ErrnoText, kPrintfPlainLength},
}};

inline constexpr std::string_view kPrintfFlags = "-+ #0'I";

// Character by character: every logged message's conversions are read at run time, and a search
// call per character costs more than the comparisons.
constexpr bool IsPrintfFlag(char c)
{
    for (const char flag : kPrintfFlags)
        if (flag == c)
            return true;
    return false;
}

constexpr bool PrintfTextAt(std::string_view format, std::size_t at, std::string_view text)
{
    if (at > format.size() || format.size() - at < text.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (format[at + i] != text[i])
            return false;
    return true;
}

// One conversion of a format, from its '%' up to and including its letter.
struct CPrintfConversion
{
    std::string_view text;
    std::string_view flags;
    std::string_view width; // digits, or empty
    std::string_view precision; // digits after the point, or empty
    std::string_view lengthText;
    bool starWidth = false;
    bool hasPrecision = false;
    bool starPrecision = false;
    EPrintfLength length = EPrintfLength::None;
    EPrintfCategory category = EPrintfCategory::Percent;
    EPrintfProblem problem = EPrintfProblem::None;

    // How many arguments it consumes: its stars and its value.
    constexpr std::size_t ArgumentCount() const
    {
        const bool takesValue = category != EPrintfCategory::Percent && category != EPrintfCategory::ErrnoText;
        return std::size_t{starWidth} + std::size_t{starPrecision} + std::size_t{takesValue};
    }
};

constexpr bool IsPrintfDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads the conversion at format[at], which is a '%'; format ends at its first NUL or its size.
constexpr CPrintfConversion ParsePrintfConversion(std::string_view format, std::size_t at)
{
    CPrintfConversion result;
    std::size_t p = at + 1;
    const auto current = [&] { return p < format.size() ? format[p] : '\0'; };
    const auto span = [&](std::size_t from) { return format.substr(from, p - from); };

    std::size_t digits = p;
    while (digits < format.size() && IsPrintfDigit(format[digits]))
        ++digits;
    if (digits != p && digits < format.size() && format[digits] == '$') {
        p = digits + 1;
        result.text = span(at);
        result.problem = EPrintfProblem::Numbered;
        return result;
    }

    std::size_t from = p;
    while (current() != '\0' && IsPrintfFlag(current()))
        ++p;
    result.flags = span(from);

    if (current() == '*') {
        result.starWidth = true;
        ++p;
    } else {
        from = p;
        while (IsPrintfDigit(current()))
            ++p;
        result.width = span(from);
    }
    if (current() == '.') {
        result.hasPrecision = true;
        ++p;
        if (current() == '*') {
            result.starPrecision = true;
            ++p;
        } else {
            from = p;
            while (IsPrintfDigit(current()))
                ++p;
            result.precision = span(from);
        }
    }

    from = p;
    for (const CPrintfLengthRow& row : kPrintfLengths)
        if (PrintfTextAt(format, p, row.text)) {
            result.length = row.length;
            p += row.text.size();
            break;
        }
    result.lengthText = span(from);

    if (current() == '\0') {
        result.text = span(at);
        result.problem = EPrintfProblem::Incomplete;
        return result;
    }
    const char conversion = current();
    ++p;
    result.text = span(at);
    for (const CPrintfConversionRow& row : kPrintfConversions)
        if (row.conversion == conversion) {
            result.category = row.category;
            if ((row.lengths & PrintfLengthBit(result.length)) == 0)
                result.problem = EPrintfProblem::LengthMismatch;
            return result;
        }
    result.problem = conversion == 'n' ? EPrintfProblem::WritesThrough : EPrintfProblem::Unknown;
    return result;
}

constexpr bool IsIntegerKind(EFormatArgKind kind)
{
    return kind == EFormatArgKind::Signed || kind == EFormatArgKind::Unsigned;
}

// Whether a conversion can take an argument of this kind. Integers of any width
// fit any integer conversion and floating ones; text fits only "%s" ("%ls" for wide).
constexpr bool PrintfConversionTakes(EPrintfCategory category, EPrintfLength length, EFormatArgKind kind)
{
    switch (category) {
    case EPrintfCategory::SignedInt:
    case EPrintfCategory::UnsignedInt:
    case EPrintfCategory::Character:
        return IsIntegerKind(kind);
    case EPrintfCategory::Floating:
        return IsIntegerKind(kind) || kind == EFormatArgKind::Floating;
    case EPrintfCategory::Text:
        return kind == (length == EPrintfLength::L ? EFormatArgKind::WideText : EFormatArgKind::Text);
    case EPrintfCategory::Pointer:
        return kind == EFormatArgKind::Text || kind == EFormatArgKind::WideText || kind == EFormatArgKind::Pointer;
    case EPrintfCategory::Percent:
    case EPrintfCategory::ErrnoText:
        break;
    }
    return false;
}

// Where a format first goes wrong for the given argument kinds.
enum class EFormatCheck : std::uint8_t { Fits, BadConversion, WrongArgument, TooFewArguments };

constexpr EFormatCheck CheckPrintfFormat(std::string_view format, const EFormatArgKind* kinds, std::size_t count)
{
    std::size_t next = 0;
    for (std::size_t at = 0; at < format.size() && format[at] != '\0'; ++at) {
        if (format[at] != '%')
            continue;
        const CPrintfConversion conversion = ParsePrintfConversion(format, at);
        at += conversion.text.size() - 1;
        if (conversion.problem != EPrintfProblem::None)
            return EFormatCheck::BadConversion;
        if (next + conversion.ArgumentCount() > count)
            return EFormatCheck::TooFewArguments;
        for (std::size_t star = 0; star < std::size_t{conversion.starWidth} + std::size_t{conversion.starPrecision};
             ++star)
            if (!IsIntegerKind(kinds[next++]))
                return EFormatCheck::WrongArgument;
        if (conversion.ArgumentCount() > std::size_t{conversion.starWidth} + std::size_t{conversion.starPrecision} &&
            !PrintfConversionTakes(conversion.category, conversion.length, kinds[next++]))
            return EFormatCheck::WrongArgument;
    }
    return EFormatCheck::Fits;
}
