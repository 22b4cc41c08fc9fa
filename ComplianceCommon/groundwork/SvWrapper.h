#pragma once
// Non-owning text view that also knows whether it refers to any string at all
// (a view of a null pointer is "invalid", unlike a view of an empty string).

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

class CSafeString;

template <typename CharT>
class basic_sv_wrapper
{
public:
    using value_type = CharT;
    using const_iterator = const CharT*;

    constexpr basic_sv_wrapper() noexcept = default;

    constexpr basic_sv_wrapper(const CharT* text) noexcept
        : m_Length(text != nullptr ? std::char_traits<CharT>::length(text) : 0), m_Data(text), m_Valid(text != nullptr)
    {
    }

    // A null pointer with a non-zero length makes a view that CSafeString refuses.
    constexpr basic_sv_wrapper(const CharT* text, std::uint64_t length) noexcept
        : m_Length(length), m_Data(text), m_Valid(text != nullptr)
    {
    }

    basic_sv_wrapper(const std::basic_string<CharT>& text) noexcept
        : m_Length(text.size()), m_Data(text.data()), m_Valid(true)
    {
    }

    constexpr basic_sv_wrapper(std::basic_string_view<CharT> text) noexcept
        : m_Length(text.size()), m_Data(text.data()), m_Valid(text.data() != nullptr)
    {
    }

    // The text up to its first NUL (defined in SafeString.h).
    basic_sv_wrapper(const CSafeString& text) noexcept
        requires std::is_same_v<CharT, char>;

    constexpr std::uint64_t size() const noexcept { return m_Length; }
    constexpr std::uint64_t length() const noexcept { return m_Length; }
    constexpr bool empty() const noexcept { return m_Length == 0; }
    constexpr const CharT* data() const noexcept { return m_Data; }
    constexpr bool is_valid() const noexcept { return m_Valid; }
    constexpr const CharT* begin() const noexcept { return m_Data; }
    constexpr const CharT* end() const noexcept { return m_Data + m_Length; }
    constexpr const CharT& operator[](std::uint64_t i) const noexcept { return m_Data[i]; }

    constexpr std::basic_string_view<CharT> view() const noexcept
    {
        return m_Data != nullptr ? std::basic_string_view<CharT>(m_Data, m_Length) : std::basic_string_view<CharT>();
    }
    constexpr operator std::basic_string_view<CharT>() const noexcept { return view(); }
    std::basic_string<CharT> str() const { return std::basic_string<CharT>(view()); }

    // Two empty views are equal whatever their validity.
    friend constexpr bool operator==(const basic_sv_wrapper& a, const basic_sv_wrapper& b) noexcept
    {
        if (a.m_Length != b.m_Length)
            return false;
        return a.m_Length == 0 || (a.m_Valid == b.m_Valid && a.view() == b.view());
    }

    // Bytewise unsigned on the common prefix, then the shorter first.
    friend bool operator<(const basic_sv_wrapper& a, const basic_sv_wrapper& b) noexcept
    {
        const std::uint64_t common = a.m_Length < b.m_Length ? a.m_Length : b.m_Length;
        for (std::uint64_t i = 0; i < common; ++i) {
            using U = std::make_unsigned_t<CharT>;
            const U x = static_cast<U>(a.m_Data[i]), y = static_cast<U>(b.m_Data[i]);
            if (x != y)
                return x < y;
        }
        return a.m_Length < b.m_Length;
    }

private:
    std::uint64_t m_Length = 0;
    const CharT* m_Data = nullptr;
    bool m_Valid = false;
};

using sv_wrapper = basic_sv_wrapper<char>;
using wsv_wrapper = basic_sv_wrapper<wchar_t>;
using u16sv_wrapper = basic_sv_wrapper<char16_t>;
