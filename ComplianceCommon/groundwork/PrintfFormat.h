#pragma once
// printf-style formatting that cannot reach undefined behaviour: the format is
// walked one conversion at a time and each argument is handed to the C formatter
// as exactly the type its conversion names (a 32-bit value under "%lu" is widened
// to unsigned long). A conversion that cannot take its argument (text under "%d",
// a number under "%s", too few arguments, "%n") is a compile error for a literal
// format given to PrintfFormatString, and throws std::runtime_error otherwise.

#include "groundwork/PrintfConversion.h"
#include "groundwork/SafeString.h"

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

class CFormattedString;

// One argument as the formatter sees it, after the usual promotions.
struct CFormatArg
{
    EFormatArgKind m_Kind = EFormatArgKind::Signed;
    long long m_Signed = 0;
    unsigned long long m_Unsigned = 0;
    long double m_Floating = 0;
    const void* m_Pointer = nullptr;
};

// Converts an argument into a value the C formatter accepts.
inline const char* PrintfArgument(const char* text) noexcept { return text; }
inline const char* PrintfArgument(const CSafeString& text) noexcept { return text.get(); }
inline const char* PrintfArgument(const std::string& text) noexcept { return text.c_str(); }
const char* PrintfArgument(const CFormattedString& text) noexcept;
// A view need not be NUL-terminated, so it travels as a terminated copy.
inline CSafeString PrintfArgument(const sv_wrapper& text) { return CSafeString(text); }
inline const char* PrintfArgument(const std::optional<CSafeString>& text)
{
    if (!text)
        throw std::runtime_error("PrintfArgument: std::optional must have a value.");
    return text->get();
}
// Any character array travels as a pointer to its first character.
template <typename T, std::size_t N>
const T* PrintfArgument(const T (&array)[N]) noexcept
{
    return array;
}
template <typename T>
    requires(std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_pointer_v<T> || std::is_null_pointer_v<T>)
T PrintfArgument(const T& value) noexcept
{
    return value;
}

// The kind of a converted argument; other types do not compile.
template <typename T>
consteval EFormatArgKind FormatArgKindOf()
{
    if constexpr (std::is_same_v<T, CSafeString> || std::is_same_v<T, char*> || std::is_same_v<T, const char*>)
        return EFormatArgKind::Text;
    else if constexpr (std::is_same_v<T, wchar_t*> || std::is_same_v<T, const wchar_t*>)
        return EFormatArgKind::WideText;
    else if constexpr (std::is_enum_v<T>)
        return FormatArgKindOf<std::underlying_type_t<T>>();
    else if constexpr (std::is_floating_point_v<T>)
        return EFormatArgKind::Floating;
    else if constexpr (std::is_integral_v<T>)
        return std::is_signed_v<T> ? EFormatArgKind::Signed : EFormatArgKind::Unsigned;
    else if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>)
        return EFormatArgKind::Pointer;
    else
        static_assert(std::is_pointer_v<T>, "this argument type cannot be formatted printf-style");
}

// The kind of an argument as the caller passes it, before conversion.
template <typename Arg>
inline constexpr EFormatArgKind kFormatArgKind =
    FormatArgKindOf<std::remove_cvref_t<decltype(PrintfArgument(std::declval<const Arg&>()))>>();

template <typename T>
CFormatArg MakeFormatArg(const T& value) noexcept
{
    CFormatArg arg;
    arg.m_Kind = FormatArgKindOf<T>();
    if constexpr (std::is_same_v<T, CSafeString>)
        arg.m_Pointer = value.get();
    else if constexpr (std::is_enum_v<T>)
        return MakeFormatArg(static_cast<std::underlying_type_t<T>>(value));
    else if constexpr (std::is_floating_point_v<T>)
        arg.m_Floating = value;
    else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>)
        arg.m_Signed = value;
    else if constexpr (std::is_integral_v<T>)
        arg.m_Unsigned = value;
    else if constexpr (std::is_pointer_v<T>)
        arg.m_Pointer = reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(value));
    return arg;
}

// Formats the NUL-terminated format with the arguments into out (at most
// capacity bytes, NUL included) and returns the whole text's length, as
// snprintf does; out may be null with capacity 0 to measure. Negative when the
// C formatter reports an error.
long long FormatPrintf(char* out, std::size_t capacity, const char* format, std::span<const CFormatArg> args);

// Reached only when a literal format does not fit its arguments: the compiler
// names the one that was called.
void printf_format_has_a_bad_conversion();
void printf_format_conversion_cannot_take_its_argument();
void printf_format_has_too_few_arguments();

// A format checked against its argument types: at compile time when it is a
// literal, while formatting when it is a run-time text.
template <typename... Args>
class PrintfFormatString
{
public:
    template <std::size_t N>
    consteval PrintfFormatString(const char (&literal)[N]) : m_Format(literal, N - 1)
    {
        constexpr std::array<EFormatArgKind, sizeof...(Args) + 1> kinds{kFormatArgKind<Args>..., EFormatArgKind::Signed};
        switch (CheckPrintfFormat(std::string_view(literal, N - 1), kinds.data(), sizeof...(Args))) {
        case EFormatCheck::Fits: break;
        case EFormatCheck::BadConversion: printf_format_has_a_bad_conversion(); break;
        case EFormatCheck::WrongArgument: printf_format_conversion_cannot_take_its_argument(); break;
        case EFormatCheck::TooFewArguments: printf_format_has_too_few_arguments(); break;
        }
    }
    template <std::size_t N>
    PrintfFormatString(char (&buffer)[N]) noexcept : m_Format(buffer)
    {
    }
    // A null pointer counts as an empty format.
    template <typename P>
        requires(std::same_as<P, const char*> || std::same_as<P, char*> || std::same_as<P, std::nullptr_t>)
    PrintfFormatString(P text) noexcept : m_Format(static_cast<const char*>(text))
    {
    }
    PrintfFormatString(const sv_wrapper& text) noexcept : m_Format(text) {}
    PrintfFormatString(const CSafeString& text) noexcept : m_Format(text) {}
    PrintfFormatString(const std::string& text) noexcept : m_Format(text) {}
    PrintfFormatString(std::string_view text) noexcept : m_Format(text) {}

    const sv_wrapper& view() const noexcept { return m_Format; }

private:
    sv_wrapper m_Format;
};

// The format parameter of a printf-style function template over Args.
template <typename... Args>
using printf_format = PrintfFormatString<std::type_identity_t<Args>...>;
