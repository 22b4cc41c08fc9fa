#include "groundwork/PrintfFormat.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string_view>
#include <type_traits>
#include <sys/types.h>

namespace {

[[noreturn]] void Refuse(std::string_view conversion, std::string_view problem)
{
    std::string message = "Format conversion \"";
    message.append(conversion).append("\" ").append(problem);
    throw std::runtime_error(message);
}

// How the writer renders an integer conversion itself.
struct COwnInteger
{
    int base = 10;
    bool upper = false;
    std::size_t width = 0;
    bool zeros = false;
    bool left = false;
};

// Accumulates the text, or only its length while there is no room.
class Writer
{
public:
    Writer(char* out, std::size_t capacity) : m_Out(out), m_Capacity(out != nullptr ? capacity : 0) {}

    void Literal(std::string_view text)
    {
        if (m_Length < m_Capacity)
            std::memcpy(m_Out + m_Length, text.data(), std::min(text.size(), m_Capacity - m_Length));
        m_Length += text.size();
    }

    void Fill(char ch, std::size_t count)
    {
        if (m_Length < m_Capacity)
            std::memset(m_Out + m_Length, ch, std::min(count, m_Capacity - m_Length));
        m_Length += count;
    }

    // An integer as the C formatter writes it: sign, digits, padded to the width with spaces in
    // front, zeros after the sign, or spaces behind.
    template <typename T>
    void Integer(T value, const COwnInteger& look)
    {
        using Unsigned = std::make_unsigned_t<T>;
        bool negative = false;
        if constexpr (std::is_signed_v<T>)
            negative = value < 0;
        const Unsigned magnitude = negative ? Unsigned(0) - static_cast<Unsigned>(value) : static_cast<Unsigned>(value);
        char digits[24];
        char* const end = std::to_chars(std::begin(digits), std::end(digits), magnitude, look.base).ptr;
        if (look.upper)
            std::transform(digits, end, digits, [](char c) { return c >= 'a' ? static_cast<char>(c - 'a' + 'A') : c; });
        const std::size_t count = static_cast<std::size_t>(end - digits);
        const std::size_t shown = count + (negative ? 1 : 0);
        const std::size_t padding = look.width > shown ? look.width - shown : 0;
        if (!look.left && !look.zeros)
            Fill(' ', padding);
        if (negative)
            Literal("-");
        if (!look.left && look.zeros)
            Fill('0', padding);
        Literal(std::string_view(digits, count));
        if (look.left)
            Fill(' ', padding);
    }

    template <typename T>
    void Formatted(const std::string& spec, T value)
    {
        char* target = m_Length < m_Capacity ? m_Out + m_Length : nullptr;
        const std::size_t room = target != nullptr ? m_Capacity - m_Length : 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        // The spec holds exactly one conversion and value has exactly the type it names.
        const int length = std::snprintf(target, room, spec.c_str(), value);
#pragma GCC diagnostic pop
        if (length < 0)
            m_Failed = true;
        else
            m_Length += static_cast<std::size_t>(length);
    }

    long long Finish()
    {
        if (m_Capacity != 0)
            m_Out[std::min(m_Length, m_Capacity - 1)] = '\0';
        return m_Failed ? -1 : static_cast<long long>(m_Length);
    }

private:
    char* m_Out;
    std::size_t m_Capacity;
    std::size_t m_Length = 0;
    bool m_Failed = false;
};

// Hands out the arguments in order, refusing one its conversion cannot take.
class ArgumentQueue
{
public:
    explicit ArgumentQueue(std::span<const CFormatArg> args) : m_Args(args) {}

    const CFormatArg& Take(const CPrintfConversion& conversion, bool star)
    {
        if (m_Next >= m_Args.size())
            Refuse(conversion.text, "has no argument left (argument " + std::to_string(m_Next + 1) + " is missing).");
        const CFormatArg& arg = m_Args[m_Next++];
        const bool fits = star ? IsIntegerKind(arg.m_Kind)
                               : PrintfConversionTakes(conversion.category, conversion.length, arg.m_Kind);
        if (!fits)
            Refuse(conversion.text, std::string("cannot take argument ") + std::to_string(m_Next) + ", " +
                                        kFormatArgKindNames[static_cast<std::size_t>(arg.m_Kind)] + ".");
        return arg;
    }

private:
    std::span<const CFormatArg> m_Args;
    std::size_t m_Next = 0;
};

template <typename T>
T IntegerValue(const CFormatArg& arg)
{
    return arg.m_Kind == EFormatArgKind::Signed ? static_cast<T>(arg.m_Signed) : static_cast<T>(arg.m_Unsigned);
}

// Integers are widened for a floating conversion: their value is what the message means.
long double FloatingValue(const CFormatArg& arg)
{
    return arg.m_Kind == EFormatArgKind::Floating ? arg.m_Floating : IntegerValue<long double>(arg);
}

const std::string& PlainTextSpec()
{
    static const std::string spec = "%s";
    return spec;
}

// Widths the writer pads to itself: up to three digits.
constexpr std::size_t kOwnWidthDigits = 3;

// A conversion the writer handles itself, without the C formatter: a bare "%s", and "%d", "%i",
// "%u", "%x" and "%X" with at most a width and the flags '0' and '-' (register values are mostly
// logged as "%08X"). Most messages use only these.
bool IsPlain(const CPrintfConversion& conversion)
{
    if (conversion.starWidth || conversion.hasPrecision || conversion.starPrecision)
        return false;
    // "hh" and "h" narrow the value first; the C formatter does that.
    if (conversion.length == EPrintfLength::HH || conversion.length == EPrintfLength::H)
        return false;
    const char letter = conversion.text.back();
    if (letter == 's')
        return conversion.length == EPrintfLength::None && conversion.flags.empty() && conversion.width.empty();
    if (conversion.flags.find_first_not_of("0-") != std::string_view::npos || conversion.width.size() > kOwnWidthDigits)
        return false;
    return letter == 'd' || letter == 'i' || letter == 'u' || letter == 'x' || letter == 'X';
}

COwnInteger OwnIntegerLook(const CPrintfConversion& conversion)
{
    COwnInteger look;
    const char letter = conversion.text.back();
    look.base = letter == 'x' || letter == 'X' ? 16 : 10;
    look.upper = letter == 'X';
    for (const char digit : conversion.width)
        look.width = look.width * 10 + static_cast<std::size_t>(digit - '0');
    look.left = conversion.flags.find('-') != std::string_view::npos;
    look.zeros = conversion.flags.find('0') != std::string_view::npos;
    return look;
}

template <typename Signed, typename Unsigned>
void EmitInteger(Writer& out, const std::string& spec, const CPrintfConversion& conversion, const CFormatArg& arg,
                 bool plain)
{
    const bool isSigned = conversion.category == EPrintfCategory::SignedInt;
    if (plain && isSigned)
        out.Integer(IntegerValue<Signed>(arg), OwnIntegerLook(conversion));
    else if (plain)
        out.Integer(IntegerValue<Unsigned>(arg), OwnIntegerLook(conversion));
    else if (isSigned)
        out.Formatted(spec, IntegerValue<Signed>(arg));
    else
        out.Formatted(spec, IntegerValue<Unsigned>(arg));
}

void EmitValue(Writer& out, const std::string& spec, const CPrintfConversion& conversion, const CFormatArg& arg,
               bool plain)
{
    const EPrintfLength length = conversion.length;
    switch (conversion.category) {
    case EPrintfCategory::SignedInt:
    case EPrintfCategory::UnsignedInt:
        switch (length) {
        case EPrintfLength::L: return EmitInteger<long, unsigned long>(out, spec, conversion, arg, plain);
        case EPrintfLength::LL: return EmitInteger<long long, unsigned long long>(out, spec, conversion, arg, plain);
        case EPrintfLength::J: return EmitInteger<std::intmax_t, std::uintmax_t>(out, spec, conversion, arg, plain);
        case EPrintfLength::Z: return EmitInteger<ssize_t, std::size_t>(out, spec, conversion, arg, plain);
        case EPrintfLength::T:
            return EmitInteger<std::ptrdiff_t, std::make_unsigned_t<std::ptrdiff_t>>(out, spec, conversion, arg,
                                                                                    plain);
        default: return EmitInteger<int, unsigned int>(out, spec, conversion, arg, plain);
        }
    case EPrintfCategory::Character:
        if (length == EPrintfLength::L)
            return out.Formatted(spec, IntegerValue<std::wint_t>(arg));
        return out.Formatted(spec, IntegerValue<int>(arg));
    case EPrintfCategory::Floating:
        if (length == EPrintfLength::BigL)
            return out.Formatted(spec, FloatingValue(arg));
        return out.Formatted(spec, static_cast<double>(FloatingValue(arg)));
    case EPrintfCategory::Text:
        if (length == EPrintfLength::L)
            return out.Formatted(spec, static_cast<const wchar_t*>(arg.m_Pointer));
        // A null text keeps the C formatter's rendering.
        if (plain && arg.m_Pointer != nullptr)
            return out.Literal(static_cast<const char*>(arg.m_Pointer));
        return out.Formatted(plain ? PlainTextSpec() : spec, static_cast<const char*>(arg.m_Pointer));
    case EPrintfCategory::Pointer:
        return out.Formatted(spec, arg.m_Pointer);
    case EPrintfCategory::Percent:
        return out.Literal("%");
    case EPrintfCategory::ErrnoText:
        // Takes no argument; the extra one keeps the call's shape.
        return out.Formatted(spec, 0);
    }
}

// The conversion as the C formatter will see it: star values written in as digits.
const std::string& BuildSpec(const CPrintfConversion& conversion, ArgumentQueue& args)
{
    thread_local std::string spec;
    spec.assign("%").append(conversion.flags);
    if (conversion.starWidth) {
        const int width = IntegerValue<int>(args.Take(conversion, true));
        // A negative width means left-justified.
        if (width < 0)
            spec += '-';
        spec += std::to_string(width < 0 ? -static_cast<long long>(width) : width);
    } else {
        spec.append(conversion.width);
    }
    if (conversion.starPrecision) {
        // A negative precision counts as none.
        const int precision = IntegerValue<int>(args.Take(conversion, true));
        if (precision >= 0)
            spec.append(".").append(std::to_string(precision));
    } else if (conversion.hasPrecision) {
        spec.append(".").append(conversion.precision);
    }
    spec.append(conversion.lengthText).append(conversion.text.substr(conversion.text.size() - 1));
    return spec;
}

} // namespace

long long FormatPrintf(char* out, std::size_t capacity, const char* format, std::span<const CFormatArg> args)
{
    Writer writer(out, capacity);
    ArgumentQueue queue(args);
    const std::string_view text(format != nullptr ? format : "");
    std::size_t done = 0;
    while (done < text.size()) {
        const std::size_t percent = text.find('%', done);
        writer.Literal(text.substr(done, percent - done));
        if (percent == std::string_view::npos)
            break;
        const CPrintfConversion conversion = ParsePrintfConversion(text, percent);
        if (conversion.problem != EPrintfProblem::None)
            Refuse(conversion.text, kPrintfProblemTexts[static_cast<std::size_t>(conversion.problem)]);
        const bool plain = IsPlain(conversion);
        static const std::string unused;
        const std::string& spec = plain ? unused : BuildSpec(conversion, queue);
        const bool takesValue = conversion.category != EPrintfCategory::Percent &&
                                conversion.category != EPrintfCategory::ErrnoText;
        EmitValue(writer, spec, conversion, takesValue ? queue.Take(conversion, false) : CFormatArg(), plain);
        done = percent + conversion.text.size();
    }
    return writer.Finish();
}
