#pragma once
// The text value every library passes across its exported signatures: one
// pointer to heap-held bytes, UTF-8 by convention, NUL bytes allowed inside.

#include "groundwork/SvWrapper.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CSafeString
{
public:
    using iterator = std::string::iterator;
    using const_iterator = std::string::const_iterator;
    using reverse_iterator = std::string::reverse_iterator;
    using const_reverse_iterator = std::string::const_reverse_iterator;
    static constexpr std::uint64_t npos = std::string::npos;

    // A null pointer gives the empty string.
    CSafeString(const char* text = nullptr);
    // Exactly the view's bytes; a null pointer with a non-zero length throws std::logic_error.
    CSafeString(const sv_wrapper& text);
    CSafeString(const std::string& text);
    CSafeString(std::string&& text);
    CSafeString(std::uint64_t count, char ch);
    CSafeString(wsv_wrapper text);
    CSafeString(u16sv_wrapper text);
    CSafeString(const std::vector<CSafeString>& items, const sv_wrapper& separator);
    CSafeString(const std::vector<CSafeString>& items, char separator);

    CSafeString(const CSafeString& other);
    CSafeString(CSafeString&& other) noexcept;
    CSafeString& operator=(const CSafeString& other);
    // Exchanges storage with the source.
    CSafeString& operator=(CSafeString&& other) noexcept;
    ~CSafeString();

    void set(const sv_wrapper& text);
    void set(u16sv_wrapper text);
    void set(wsv_wrapper text);
    void clear();

    const char* get() const noexcept;
    const char* data() const noexcept { return get(); }
    char* data();
    std::uint64_t size() const noexcept;
    std::uint64_t length() const noexcept { return size(); }
    bool empty() const noexcept { return size() == 0; }
    char& operator[](std::uint64_t index) { return str()[index]; }
    const char& operator[](std::uint64_t index) const noexcept { return cstr()[index]; }
    char& front() { return str().front(); }
    const char& front() const noexcept { return *get(); }
    char& back() { return str().back(); }
    const char& back() const noexcept { return cstr().back(); }

    iterator begin() { return str().begin(); }
    iterator end() { return str().end(); }
    const_iterator begin() const noexcept { return cstr().begin(); }
    const_iterator end() const noexcept { return cstr().end(); }
    const_iterator cbegin() const noexcept { return cstr().cbegin(); }
    const_iterator cend() const noexcept { return cstr().cend(); }
    reverse_iterator rbegin() { return str().rbegin(); }
    reverse_iterator rend() { return str().rend(); }
    const_reverse_iterator rbegin() const noexcept { return cstr().rbegin(); }
    const_reverse_iterator rend() const noexcept { return cstr().rend(); }
    const_reverse_iterator crbegin() const noexcept { return cstr().crbegin(); }
    const_reverse_iterator crend() const noexcept { return cstr().crend(); }

    // Negative, 0 or positive: unsigned bytes of the common prefix, then the length difference.
    int compare(const sv_wrapper& other) const noexcept;
    friend bool operator==(const CSafeString& a, const CSafeString& b) noexcept;
    friend bool operator<(const CSafeString& a, const CSafeString& b) noexcept;

    // The text up to its first NUL.
    operator std::string_view() const noexcept;
    // The whole text, NUL bytes included.
    std::string_view whole() const noexcept { return cstr(); }
    const std::string& std_string() const noexcept { return cstr(); }
    std::filesystem::path to_path() const;
    // Throws std::out_of_range when pos is beyond the end.
    CSafeString substr(std::uint64_t pos, std::uint64_t count = npos) const;

    CSafeString& operator+=(const CSafeString& other);
    CSafeString& operator+=(const char* text);
    CSafeString& operator+=(char ch);
    CSafeString& operator+=(std::initializer_list<char> chars);
    CSafeString& operator+=(const sv_wrapper& text);
    CSafeString& append(const char* text);
    CSafeString& append(std::initializer_list<char> chars);
    CSafeString& append(const sv_wrapper& text);
    CSafeString& append(const sv_wrapper& text, std::uint64_t pos, std::uint64_t count);
    CSafeString& append(const char* text, std::uint64_t count);
    CSafeString& append(std::uint64_t count, char ch);

    // Leading empty items add nothing; one item is copied whole; separator NUL means none.
    static CSafeString do_join(const std::vector<CSafeString>& items, const sv_wrapper& separator);
    static CSafeString do_join(const std::vector<CSafeString>& items, char separator);
    CSafeString join(const std::vector<CSafeString>& items, const sv_wrapper& separator);
    CSafeString join(const std::vector<CSafeString>& items, char separator);

    static CSafeString to_string(int value);
    static CSafeString to_string(long value);
    static CSafeString to_string(long long value);
    static CSafeString to_string(unsigned int value);
    static CSafeString to_string(unsigned long value);
    static CSafeString to_string(unsigned long long value);
    static CSafeString to_string(float value);
    static CSafeString to_string(double value);
    static CSafeString to_string(long double value);

private:
    // Mutating access gives a moved-from string storage again; reading one sees empty text.
    std::string& str();
    const std::string& cstr() const noexcept;

    std::unique_ptr<std::string> m_Text;
};

CSafeString operator+(CSafeString left, const CSafeString& right);
CSafeString operator+(CSafeString left, char right);
CSafeString operator+(CSafeString left, const char* right);
// The const-reference form stops at the right text's first NUL; the temporary form takes it whole.
CSafeString operator+(char left, const CSafeString& right);
CSafeString operator+(char left, CSafeString&& right);
CSafeString operator+(const char* left, const CSafeString& right);
CSafeString operator+(const char* left, CSafeString&& right);

template <>
struct std::less<CSafeString>
{
    bool operator()(const CSafeString& a, const CSafeString& b) const noexcept { return a < b; }
};

template <>
struct std::hash<CSafeString>
{
    std::size_t operator()(const CSafeString& s) const noexcept { return std::hash<std::string_view>()(s.whole()); }
};

template <typename CharT>
inline basic_sv_wrapper<CharT>::basic_sv_wrapper(const CSafeString& text) noexcept
    requires std::is_same_v<CharT, char>
    : basic_sv_wrapper(static_cast<std::string_view>(text))
{
}
