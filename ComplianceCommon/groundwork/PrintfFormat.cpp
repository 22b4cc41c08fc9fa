#include "PrintfFormat.h"

#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string_view>
#include <sys/types.h>

namespace {

enum class ELength : std::uint8_t { None, HH, H, L, LL, BigL, J, Z, T };
enum class ECategory : std::uint8_t { SignedInt, UnsignedInt, Character, Floating, Text, Pointer, Percent, ErrnoText };

struct LengthRow
{
    std::string_view text;
    ELength length;
};
// Longer spellings first, so "hh" is not read as "h".
constexpr std::array<LengthRow, 10> kLengths{{
    {"hh", ELength::HH}, {"ll", ELength::LL}, {"h", ELength::H}, {"l", ELength::L}, {"L", ELength::BigL},
    {"q", ELength::LL}, {"j", ELength::J}, {"z", ELength::Z}, {"Z", ELength::Z}, {"t", ELength::T},
}};

constexpr std::uint32_t Bit(ELength length) { return 1u << static_cast<unsigned>(length); }
constexpr std::uint32_t kIntegerLengths = Bit(ELength::None) | Bit(ELength::HH) | Bit(ELength::H) | Bit(ELength::L) |
                                          Bit(ELength::LL) | Bit(ELength::J) | Bit(ELength::Z) | Bit(ELength::T);

struct ConversionRow
{
    char conversion;
    ECategory category;
    std::uint32_t lengths; // the length modifiers the conversion takes
};
// "%n" is left out on purpose: a format never writes through an argument.
constexpr std::array<ConversionRow, 19> kConversions{{
    {'d', ECategory::SignedInt, kIntegerLengths},
    {'i', ECategory::SignedInt, kIntegerLengths},
    {'o', ECategory::UnsignedInt, kIntegerLengths},
    {'u', ECategory::UnsignedInt, kIntegerLengths},
    {'x', ECategory::UnsignedInt, kIntegerLengths},
    {'X', ECategory::UnsignedInt, kIntegerLengths},
    {'c', ECategory::Character, Bit(ELength::None) | Bit(ELength::L)},
    {'e', ECategory::Floating, Bit(ELength::None) | Bit(ELength::L) | Bit(ELength::BigL)},
    {'E', ECategory::Floating, Bit(ELength::None) | Bit(ELength::L) | Bit(ELength::BigL)},
    {'f', ECategory::Floating, Bit(ELength::None) | Bit(ELength::L) | Bit(ELength::BigL)},
    {'F', ECategory::Floating, Bit(ELength::None) | Bit(ELength::L) | Bit(ELength::BigL)},
    {'g', ECategory::Floating, Bit(ELength::None) | Bit(ELength::L) | Bit(ELength::BigL)},
    {'G', ECategory::Floating, Bit(ELength::None) | Bit(ELength::L) | Bit(ELength::BigL)},
    {'a', ECategory::Floating, Bit(ELength::None) | Bit(ELength::L) | Bit(ELength::BigL)},
    {'A', ECategory::Floating, Bit(ELength::None) | Bit(ELength::L) | Bit(ELength::BigL)},
    {'s', ECategory::Text, Bit(ELength::None) | Bit(ELength::L)},
    {'p', ECategory::Pointer, Bit(ELength::None)},
    {'%', ECategory::Percent, Bit(ELength::None)},
    {'m', ECategory::ErrnoText, Bit(ELength::None)},
}};

constexpr std::array<const char*, 6> kKindNames{
    "a signed integer", "an unsigned integer", "a floating-point number", "a text", "a wide text", "a pointer",
};

constexpr std::string_view kFlags = "-+ #0'I";

[[noreturn]] void Refuse(std::string_view conversion, std::string_view problem)
{
    std::string message = "Format conversion \"";
    message.append(conversion).append("\" ").append(problem);
    throw std::runtime_error(message);
}

// Accumulates the text, or only its length while there is no room.
class Writer
{
public:
    Writer(char* out, std::size_t capacity) : m_Out(out), m_Capacity(out != nullptr ? capacity : 0) {}

    void Literal(const char* text, std::size_t length)
    {
        if (m_Length < m_Capacity)
            std::memcpy(m_Out + m_Length, text, std::min(length, m_Capacity - m_Length));
        m_Length += length;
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

class ArgumentQueue
{
public:
    explicit ArgumentQueue(std::span<const CFormatArg> args) : m_Args(args) {}

    const CFormatArg& Take(std::string_view conversion)
    {
        if (m_Next >= m_Args.size())
            Refuse(conversion, "has no argument left (argument " + std::to_string(m_Next + 1) + " is missing).");
        return m_Args[m_Next++];
    }

    std::size_t Position() const noexcept { return m_Next; }

private:
    std::span<const CFormatArg> m_Args;
    std::size_t m_Next = 0;
};

bool IsInteger(const CFormatArg& arg)
{
    return arg.m_Kind == EFormatArgKind::Signed || arg.m_Kind == EFormatArgKind::Unsigned;
}

template <typename T>
T IntegerValue(const CFormatArg& arg)
{
    return arg.m_Kind == EFormatArgKind::Signed ? static_cast<T>(arg.m_Signed) : static_cast<T>(arg.m_Unsigned);
}

[[noreturn]] void RefuseKind(std::string_view conversion, const CFormatArg& arg, std::size_t position)
{
    Refuse(conversion, std::string("cannot take argument ") + std::to_string(position) + ", " +
                           kKindNames[static_cast<std::size_t>(arg.m_Kind)] + ".");
}

// A '*' width or precision: its int argument is written into the spec instead.
void TakeStar(std::string& spec, ArgumentQueue& args, std::string_view conversion, bool precision)
{
    const CFormatArg& arg = args.Take(conversion);
    if (!IsInteger(arg))
        RefuseKind(conversion, arg, args.Position());
    const int value = IntegerValue<int>(arg);
    if (precision) {
        // A negative precision counts as none.
        if (value >= 0)
            spec += "." + std::to_string(value);
    } else {
        if (value < 0)
            spec += '-';
        spec += std::to_string(value < 0 ? -static_cast<long long>(value) : value);
    }
}

template <typename Signed, typename Unsigned>
void EmitInteger(Writer& out, const std::string& spec, ECategory category, const CFormatArg& arg)
{
    if (category == ECategory::SignedInt)
        out.Formatted(spec, IntegerValue<Signed>(arg));
    else
        out.Formatted(spec, IntegerValue<Unsigned>(arg));
}

void EmitValue(Writer& out, const std::string& spec, ECategory category, ELength length, const CFormatArg& arg,
               std::string_view conversion, std::size_t position)
{
    switch (category) {
    case ECategory::SignedInt:
    case ECategory::UnsignedInt:
        if (!IsInteger(arg))
            RefuseKind(conversion, arg, position);
        switch (length) {
        case ELength::L: return EmitInteger<long, unsigned long>(out, spec, category, arg);
        case ELength::LL: return EmitInteger<long long, unsigned long long>(out, spec, category, arg);
        case ELength::J: return EmitInteger<std::intmax_t, std::uintmax_t>(out, spec, category, arg);
        case ELength::Z: return EmitInteger<ssize_t, std::size_t>(out, spec, category, arg);
        case ELength::T: return EmitInteger<std::ptrdiff_t, std::make_unsigned_t<std::ptrdiff_t>>(out, spec, category, arg);
        default: return EmitInteger<int, unsigned int>(out, spec, category, arg);
        }
    case ECategory::Character:
        if (!IsInteger(arg))
            RefuseKind(conversion, arg, position);
        if (length == ELength::L)
            return out.Formatted(spec, IntegerValue<std::wint_t>(arg));
        return out.Formatted(spec, IntegerValue<int>(arg));
    case ECategory::Floating: {
        if (arg.m_Kind == EFormatArgKind::Text || arg.m_Kind == EFormatArgKind::WideText ||
            arg.m_Kind == EFormatArgKind::Pointer)
            RefuseKind(conversion, arg, position);
        // Integers are widened: their value is what the message means.
        const long double value = arg.m_Kind == EFormatArgKind::Floating ? arg.m_Floating
                                  : arg.m_Kind == EFormatArgKind::Signed ? static_cast<long double>(arg.m_Signed)
                                                                         : static_cast<long double>(arg.m_Unsigned);
        if (length == ELength::BigL)
            return out.Formatted(spec, value);
        return out.Formatted(spec, static_cast<double>(value));
    }
    case ECategory::Text: {
        const EFormatArgKind wanted = length == ELength::L ? EFormatArgKind::WideText : EFormatArgKind::Text;
        if (arg.m_Kind != wanted)
            RefuseKind(conversion, arg, position);
        if (length == ELength::L)
            return out.Formatted(spec, static_cast<const wchar_t*>(arg.m_Pointer));
        return out.Formatted(spec, static_cast<const char*>(arg.m_Pointer));
    }
    case ECategory::Pointer:
        if (IsInteger(arg) || arg.m_Kind == EFormatArgKind::Floating)
            RefuseKind(conversion, arg, position);
        return out.Formatted(spec, arg.m_Pointer);
    case ECategory::Percent:
    case ECategory::ErrnoText:
        break;
    }
}

const ConversionRow* FindConversion(char conversion)
{
    for (const ConversionRow& row : kConversions)
        if (row.conversion == conversion)
            return &row;
    return nullptr;
}

ELength ReadLength(const char*& p)
{
    for (const LengthRow& row : kLengths)
        if (std::strncmp(p, row.text.data(), row.text.size()) == 0) {
            p += row.text.size();
            return row.length;
        }
    return ELength::None;
}

// Formats one conversion starting at the '%' and returns the character after it.
const char* FormatConversion(Writer& out, const char* start, ArgumentQueue& args)
{
    thread_local std::string spec;
    spec.assign("%");
    const char* p = start + 1;

    const char* digits = p;
    while (*digits >= '0' && *digits <= '9')
        ++digits;
    if (digits != p && *digits == '$')
        Refuse(std::string_view(start, digits + 1 - start), "uses a numbered argument, which is not supported.");

    while (*p != '\0' && kFlags.find(*p) != std::string_view::npos)
        spec += *p++;

    bool starWidth = false, starPrecision = false;
    const std::size_t widthAt = spec.size();
    if (*p == '*') {
        starWidth = true;
        ++p;
    } else {
        while (*p >= '0' && *p <= '9')
            spec += *p++;
    }
    const std::size_t precisionAt = spec.size();
    if (*p == '.') {
        ++p;
        if (*p == '*') {
            starPrecision = true;
            ++p;
        } else {
            spec += '.';
            while (*p >= '0' && *p <= '9')
                spec += *p++;
        }
    }
    const char* lengthStart = p;
    const ELength length = ReadLength(p);
    if (*p == '\0')
        Refuse(std::string_view(start), "is incomplete.");
    const char conversionChar = *p++;
    const std::string_view conversion(start, p - start);
    const ConversionRow* row = FindConversion(conversionChar);
    if (row == nullptr)
        Refuse(conversion, conversionChar == 'n' ? "would write through an argument, which is not allowed."
                                                 : "is not a conversion this formatter knows.");
    if ((row->lengths & Bit(length)) == 0)
        Refuse(conversion, "has a length modifier that does not fit the conversion.");

    if (row->category == ECategory::Percent) {
        out.Literal("%", 1);
        return p;
    }

    // Star arguments come first, in the order width then precision.
    std::string widthText, precisionText;
    if (starWidth)
        TakeStar(widthText, args, conversion, false);
    if (starPrecision)
        TakeStar(precisionText, args, conversion, true);
    spec.insert(precisionAt, precisionText);
    spec.insert(widthAt, widthText);
    spec.append(lengthStart, p);

    if (row->category == ECategory::ErrnoText) {
        out.Formatted(spec, 0);
        return p;
    }
    const CFormatArg& arg = args.Take(conversion);
    EmitValue(out, spec, row->category, length, arg, conversion, args.Position());
    return p;
}

} // namespace

long long FormatPrintf(char* out, std::size_t capacity, const char* format, std::span<const CFormatArg> args)
{
    Writer writer(out, capacity);
    ArgumentQueue queue(args);
    const char* p = format != nullptr ? format : "";
    while (*p != '\0') {
        const char* percent = std::strchr(p, '%');
        if (percent == nullptr) {
            writer.Literal(p, std::strlen(p));
            break;
        }
        writer.Literal(p, static_cast<std::size_t>(percent - p));
        p = FormatConversion(writer, percent, queue);
    }
    return writer.Finish();
}
