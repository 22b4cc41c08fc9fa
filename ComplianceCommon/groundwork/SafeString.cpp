#include "groundwork/SafeString.h"

#include "groundwork/UtfConvert.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

const std::string& EmptyText()
{
    static const std::string empty;
    return empty;
}

std::string ViewBytes(const sv_wrapper& text)
{
    if (text.data() == nullptr) {
        if (text.size() != 0)
            throw std::logic_error("CSafeString: a view with a null pointer must have length 0");
        return {};
    }
    return std::string(text.data(), text.size());
}

std::string_view UpToNul(const std::string& text)
{
    return std::string_view(text.c_str());
}

template <typename Value>
CSafeString Printed(const char* format, Value value)
{
    // Measured first: "%f" of a large double runs to hundreds of digits.
    const int length = std::snprintf(nullptr, 0, format, value);
    std::string text(static_cast<std::size_t>(std::max(length, 0)), '\0');
    std::snprintf(text.data(), text.size() + 1, format, value);
    return CSafeString(std::move(text));
}

} // namespace

// An empty text holds no storage until it is written: most are made only to be filled or passed on.
CSafeString::CSafeString(const char* text)
    : m_Text(text != nullptr && *text != 0 ? std::make_unique<std::string>(text) : nullptr)
{
}

CSafeString::CSafeString(const sv_wrapper& text) : m_Text(std::make_unique<std::string>(ViewBytes(text))) {}

CSafeString::CSafeString(const std::string& text) : m_Text(std::make_unique<std::string>(text)) {}

CSafeString::CSafeString(std::string&& text) : m_Text(std::make_unique<std::string>(std::move(text))) {}

CSafeString::CSafeString(std::uint64_t count, char ch) : m_Text(std::make_unique<std::string>(count, ch)) {}

CSafeString::CSafeString(wsv_wrapper text) : m_Text(std::make_unique<std::string>(std::move(*StdWStrToUtf8(text))))
{
}

CSafeString::CSafeString(u16sv_wrapper text) : m_Text(std::make_unique<std::string>(std::move(*Utf16ToUtf8(text))))
{
}

CSafeString::CSafeString(const std::vector<CSafeString>& items, const sv_wrapper& separator)
    : CSafeString(do_join(items, separator))
{
}

CSafeString::CSafeString(const std::vector<CSafeString>& items, char separator) : CSafeString(do_join(items, separator))
{
}

CSafeString::CSafeString(const CSafeString& other)
    : m_Text(other.empty() ? nullptr : std::make_unique<std::string>(other.cstr()))
{
}

CSafeString::CSafeString(CSafeString&& other) noexcept : m_Text(std::move(other.m_Text)) {}

CSafeString& CSafeString::operator=(const CSafeString& other)
{
    if (this != &other) {
        if (m_Text)
            *m_Text = other.cstr();
        else
            m_Text = std::make_unique<std::string>(other.cstr());
    }
    return *this;
}

CSafeString& CSafeString::operator=(CSafeString&& other) noexcept
{
    if (this != &other)
        m_Text.swap(other.m_Text);
    return *this;
}

CSafeString::~CSafeString() = default;

std::string& CSafeString::str()
{
    if (!m_Text)
        m_Text = std::make_unique<std::string>();
    return *m_Text;
}

const std::string& CSafeString::cstr() const noexcept
{
    return m_Text ? *m_Text : EmptyText();
}

void CSafeString::set(const sv_wrapper& text)
{
    // The view may point into this string, so the bytes are taken before the text changes.
    str() = ViewBytes(text);
}

void CSafeString::set(u16sv_wrapper text)
{
    str() = std::move(*Utf16ToUtf8(text));
}

void CSafeString::set(wsv_wrapper text)
{
    str() = std::move(*StdWStrToUtf8(text));
}

void CSafeString::clear()
{
    str().clear();
}

const char* CSafeString::get() const noexcept
{
    return cstr().c_str();
}

char* CSafeString::data()
{
    return str().data();
}

std::uint64_t CSafeString::size() const noexcept
{
    return cstr().size();
}

int CSafeString::compare(const sv_wrapper& other) const noexcept
{
    const std::string& mine = cstr();
    const std::size_t common = std::min<std::size_t>(mine.size(), other.size());
    if (common != 0) {
        const int bytes = std::memcmp(mine.data(), other.data(), common);
        if (bytes != 0)
            return bytes;
    }
    const long long difference = static_cast<long long>(mine.size()) - static_cast<long long>(other.size());
    return static_cast<int>(std::clamp<long long>(difference, std::numeric_limits<int>::min(),
                                                  std::numeric_limits<int>::max()));
}

bool operator==(const CSafeString& a, const CSafeString& b) noexcept
{
    return a.cstr() == b.cstr();
}

bool operator<(const CSafeString& a, const CSafeString& b) noexcept
{
    // std::string compares chars through char_traits<char>, which orders as unsigned.
    return a.cstr() < b.cstr();
}

CSafeString::operator std::string_view() const noexcept
{
    return UpToNul(cstr());
}

std::filesystem::path CSafeString::to_path() const
{
    return std::filesystem::path(cstr());
}

CSafeString CSafeString::substr(std::uint64_t pos, std::uint64_t count) const
{
    return CSafeString(cstr().substr(pos, count));
}

CSafeString& CSafeString::operator+=(const CSafeString& other)
{
    str() += UpToNul(other.cstr());
    return *this;
}

CSafeString& CSafeString::operator+=(const char* text)
{
    return append(text);
}

CSafeString& CSafeString::operator+=(char ch)
{
    str() += ch;
    return *this;
}

CSafeString& CSafeString::operator+=(std::initializer_list<char> chars)
{
    return append(chars);
}

CSafeString& CSafeString::operator+=(const sv_wrapper& text)
{
    return append(text);
}

CSafeString& CSafeString::append(const char* text)
{
    if (text != nullptr)
        str() += text;
    return *this;
}

CSafeString& CSafeString::append(std::initializer_list<char> chars)
{
    str().append(chars);
    return *this;
}

CSafeString& CSafeString::append(const sv_wrapper& text)
{
    std::string bytes = ViewBytes(text);
    str() += bytes;
    return *this;
}

CSafeString& CSafeString::append(const sv_wrapper& text, std::uint64_t pos, std::uint64_t count)
{
    if (pos > text.size())
        throw std::out_of_range("CSafeString::append: position beyond the end of the text");
    const std::uint64_t take = std::min(count, text.size() - pos);
    std::string bytes(text.data() + pos, take);
    str() += bytes;
    return *this;
}

CSafeString& CSafeString::append(const char* text, std::uint64_t count)
{
    if (text != nullptr)
        str().append(text, count);
    return *this;
}

CSafeString& CSafeString::append(std::uint64_t count, char ch)
{
    str().append(count, ch);
    return *this;
}

CSafeString CSafeString::do_join(const std::vector<CSafeString>& items, const sv_wrapper& separator)
{
    if (items.size() == 1)
        return items.front();
    CSafeString result;
    for (const CSafeString& item : items) {
        if (!result.empty())
            result.append(separator);
        result += item;
    }
    return result;
}

CSafeString CSafeString::do_join(const std::vector<CSafeString>& items, char separator)
{
    // The byte NUL as separator means plain concatenation.
    const sv_wrapper separatorView(&separator, separator == '\0' ? 0 : 1);
    return do_join(items, separatorView);
}

CSafeString CSafeString::join(const std::vector<CSafeString>& items, const sv_wrapper& separator)
{
    *this = do_join(items, separator);
    return *this;
}

CSafeString CSafeString::join(const std::vector<CSafeString>& items, char separator)
{
    *this = do_join(items, separator);
    return *this;
}

CSafeString CSafeString::to_string(int value) { return CSafeString(std::to_string(value)); }
CSafeString CSafeString::to_string(long value) { return CSafeString(std::to_string(value)); }
CSafeString CSafeString::to_string(long long value) { return CSafeString(std::to_string(value)); }
CSafeString CSafeString::to_string(unsigned int value) { return CSafeString(std::to_string(value)); }
CSafeString CSafeString::to_string(unsigned long value) { return CSafeString(std::to_string(value)); }
CSafeString CSafeString::to_string(unsigned long long value) { return CSafeString(std::to_string(value)); }
CSafeString CSafeString::to_string(float value) { return Printed("%f", static_cast<double>(value)); }
CSafeString CSafeString::to_string(double value) { return Printed("%f", value); }
CSafeString CSafeString::to_string(long double value) { return Printed("%Lf", value); }

CSafeString operator+(CSafeString left, const CSafeString& right)
{
    return std::move(left.append(right.whole().data(), right.size()));
}

CSafeString operator+(CSafeString left, char right)
{
    return std::move(left += right);
}

CSafeString operator+(CSafeString left, const char* right)
{
    return std::move(left.append(right));
}

CSafeString operator+(char left, const CSafeString& right)
{
    CSafeString result(1, left);
    return std::move(result += right);
}

CSafeString operator+(char left, CSafeString&& right)
{
    CSafeString result(1, left);
    return std::move(result.append(right.whole().data(), right.size()));
}

CSafeString operator+(const char* left, const CSafeString& right)
{
    CSafeString result(left);
    return std::move(result.append(right.whole().data(), right.size()));
}

CSafeString operator+(const char* left, CSafeString&& right)
{
    return std::move(CSafeString(left).append(right.whole().data(), right.size()));
}
