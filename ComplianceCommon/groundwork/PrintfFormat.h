#pragma once
// printf-style formatting that cannot reach undefined behaviour: the format is
// walked one conversion at a time and each argument is handed to the C formatter
// as exactly the type its conversion names (a 32-bit value under "%lu" is widened
// to unsigned long). A conversion that cannot take its argument (text under "%d",
// a number under "%s", too few arguments, "%n") throws std::runtime_error instead.

#include "SafeString.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>

class CFormattedString;

enum class EFormatArgKind : std::uint8_t { Signed, Unsigned, Floating, Text, WideText, Pointer };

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

template <typename T>
CFormatArg MakeFormatArg(const T& value) noexcept
{
    CFormatArg arg;
    if constexpr (std::is_same_v<T, CSafeString>) {
        arg.m_Kind = EFormatArgKind::Text;
        arg.m_Pointer = value.get();
    } else if constexpr (std::is_enum_v<T>) {
        return MakeFormatArg(static_cast<std::underlying_type_t<T>>(value));
    } else if constexpr (std::is_floating_point_v<T>) {
        arg.m_Kind = EFormatArgKind::Floating;
        arg.m_Floating = value;
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        arg.m_Kind = EFormatArgKind::Signed;
        arg.m_Signed = value;
    } else if constexpr (std::is_integral_v<T>) {
        arg.m_Kind = EFormatArgKind::Unsigned;
        arg.m_Unsigned = value;
    } else if constexpr (std::is_same_v<T, char*> || std::is_same_v<T, const char*>) {
        arg.m_Kind = EFormatArgKind::Text;
        arg.m_Pointer = value;
    } else if constexpr (std::is_same_v<T, wchar_t*> || std::is_same_v<T, const wchar_t*>) {
        arg.m_Kind = EFormatArgKind::WideText;
        arg.m_Pointer = value;
    } else if constexpr (std::is_null_pointer_v<T>) {
        arg.m_Kind = EFormatArgKind::Pointer;
    } else if constexpr (std::is_pointer_v<T>) {
        arg.m_Kind = EFormatArgKind::Pointer;
        arg.m_Pointer = reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(value));
    } else {
        static_assert(std::is_pointer_v<T>, "this argument type cannot be formatted printf-style");
    }
    return arg;
}

// Formats the NUL-terminated format with the arguments into out (at most
// capacity bytes, NUL included) and returns the whole text's length, as
// snprintf does; out may be null with capacity 0 to measure. Negative when the
// C formatter reports an error.
long long FormatPrintf(char* out, std::size_t capacity, const char* format, std::span<const CFormatArg> args);
