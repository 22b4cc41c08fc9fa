#include "benchsim/file/BenchJson.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <sstream>

namespace {

std::string NumberText(std::uint64_t value, bool hex)
{
    char text[32];
    std::snprintf(text, sizeof text, hex ? "0x%" PRIX64 : "%" PRIu64, value);
    return text;
}

// Decimal digits, or "0x" and hexadecimal digits; false on anything else or overflow.
bool ParseNumber(std::string_view text, std::uint64_t& value)
{
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty())
        return false;
    value = 0;
    for (char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0 || value > (UINT64_MAX - static_cast<unsigned>(digit)) / static_cast<unsigned>(base))
            return false;
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    }
    return true;
}

std::string_view Name(const rapidjson::Value& name)
{
    return {name.GetString(), name.GetStringLength()};
}

} // namespace

BenchJson::BenchJson(const rapidjson::Value& value, std::string path, const std::string& file)
    : m_Value(value), m_Path(std::move(path)), m_File(file)
{
}

void BenchJson::fail(std::string_view what) const
{
    const std::string where = m_Path.empty() ? "the top level" : "member \"" + m_Path + "\"";
    throw BenchFileError(m_File + ": " + where + " " + std::string(what));
}

BenchJson BenchJson::child(const rapidjson::Value& value, std::string_view name) const
{
    return BenchJson(value, m_Path.empty() ? std::string(name) : m_Path + "." + std::string(name), m_File);
}

void BenchJson::allowMembers(std::initializer_list<std::string_view> allowed) const
{
    if (!m_Value.IsObject())
        fail("must be an object");
    std::vector<std::string_view> seen;
    for (auto it = m_Value.MemberBegin(); it != m_Value.MemberEnd(); ++it) {
        const std::string_view name = Name(it->name);
        if (std::find(allowed.begin(), allowed.end(), name) == allowed.end())
            throw BenchFileError(m_File + ": unknown member \"" + child(it->value, name).path() + "\"");
        if (std::find(seen.begin(), seen.end(), name) != seen.end())
            child(it->value, name).fail("appears twice");
        seen.push_back(name);
    }
}

bool BenchJson::has(std::string_view name) const
{
    if (!m_Value.IsObject())
        fail("must be an object");
    for (auto it = m_Value.MemberBegin(); it != m_Value.MemberEnd(); ++it)
        if (Name(it->name) == name)
            return true;
    return false;
}

BenchJson BenchJson::member(std::string_view name) const
{
    if (!m_Value.IsObject())
        fail("must be an object");
    for (auto it = m_Value.MemberBegin(); it != m_Value.MemberEnd(); ++it)
        if (Name(it->name) == name)
            return child(it->value, name);
    fail("lacks its member \"" + std::string(name) + "\"");
}

std::vector<std::pair<std::string, BenchJson>> BenchJson::members() const
{
    if (!m_Value.IsObject())
        fail("must be an object");
    std::vector<std::pair<std::string, BenchJson>> all;
    for (auto it = m_Value.MemberBegin(); it != m_Value.MemberEnd(); ++it) {
        std::string name(Name(it->name));
        BenchJson value = child(it->value, name);
        all.emplace_back(std::move(name), std::move(value));
    }
    return all;
}

std::vector<BenchJson> BenchJson::elements() const
{
    if (!m_Value.IsArray())
        fail("must be an array");
    std::vector<BenchJson> all;
    for (rapidjson::SizeType i = 0; i < m_Value.Size(); ++i)
        all.emplace_back(m_Value[i], m_Path + "[" + std::to_string(i) + "]", m_File);
    return all;
}

std::uint64_t BenchJson::number(std::uint64_t min, std::uint64_t max) const
{
    std::uint64_t value = 0;
    bool ok = false;
    if (m_Value.IsUint64()) {
        value = m_Value.GetUint64();
        ok = true;
    } else if (m_Value.IsString()) {
        ok = ParseNumber(Name(m_Value), value);
    }
    if (!ok || value < min || value > max) {
        // Addresses, masks and sizes read better in hexadecimal.
        const bool hex = max >= 0xFF && ((max & 0xFF) == 0 || ((max + 1) & max) == 0);
        fail("must be a whole number from " + NumberText(min, hex) + " to " + NumberText(max, hex));
    }
    return value;
}

std::uint64_t BenchJson::number(std::string_view name, std::uint64_t fallback, std::uint64_t min,
                                std::uint64_t max) const
{
    return has(name) ? member(name).number(min, max) : fallback;
}

double BenchJson::real(std::string_view name, double fallback, double min, double max) const
{
    if (!has(name))
        return fallback;
    const BenchJson value = member(name);
    if (!value.m_Value.IsNumber() || !(value.m_Value.GetDouble() >= min) || !(value.m_Value.GetDouble() <= max)) {
        std::ostringstream range;
        range << "must be a number from " << min << " to " << max;
        value.fail(range.str());
    }
    return value.m_Value.GetDouble();
}

std::string BenchJson::text() const
{
    if (!m_Value.IsString())
        fail("must be a string");
    return std::string(Name(m_Value));
}

bool BenchJson::flag() const
{
    if (!m_Value.IsBool())
        fail("must be true or false");
    return m_Value.GetBool();
}
