#include "conformkit/vif/VIFField.h"

#include "groundwork/DoThrow.h"

#include <charconv>
#include <regex>
#include <utility>

CVIFField::CVIFField(const pugi::xml_node& element)
    : m_name(element.name())
{
    if (!element)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "NULL VIF Field node");
    if (element.type() != pugi::node_element)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Invalid VIF Field node: %d.  It should be an Element.",
                                     static_cast<int>(element.type()));

    const pugi::xml_attribute value = element.attribute("value");
    m_isNumeric = static_cast<bool>(value);
    if (m_isNumeric)
    {
        m_value = CSafeString(value.value());
    }
    else
    {
        const pugi::xml_node text = element.child("vif:Text");
        m_value = CSafeString(text && text.type() == pugi::node_element ? text.text().get() : element.text().get());
    }
    m_numericValue = InitNumericValue(m_value.get(), m_isNumeric);
}

CVIFField::CVIFField(CVIFField&& other) noexcept
    : m_name(std::move(other.m_name)),
      m_value(std::move(other.m_value)),
      m_isNumeric(other.m_isNumeric),
      m_numericValue(other.m_numericValue)
{
}

CVIFField& CVIFField::operator=(CVIFField&& other) noexcept
{
    if (this != &other)
    {
        std::swap(m_name, other.m_name);
        std::swap(m_value, other.m_value);
        m_isNumeric = other.m_isNumeric;
        m_numericValue = other.m_numericValue;
    }
    return *this;
}

std::uint64_t CVIFField::InitNumericValue(const std::string& text, bool numeric)
{
    if (!numeric)
        return kNoNumber;
    if (text == "false")
        return 0;
    if (text == "true")
        return 1;
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number, 10);
    (void)end;
    return error == std::errc() ? number : 0;
}

bool CVIFField::IsWrittenAsNumber(const std::string& text)
{
    if (text == "false" || text == "true")
        return true;
    std::uint64_t number = 0;
    const char* const end = text.data() + text.size();
    const auto [last, error] = std::from_chars(text.data(), end, number, 10);
    return error == std::errc() && last == end;
}

bool CVIFField::IsSet() const
{
    return m_isNumeric ? m_numericValue != kNoNumber : !m_value.empty();
}

std::uint64_t CVIFField::GetNumericValue() const
{
    if (!m_isNumeric)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Field '%s' is not Numeric.", m_name.get());
    return m_numericValue;
}

CSafeString CVIFField::MakeOutputString() const
{
    CSafeString output = m_name;
    output += "=";
    if (m_isNumeric)
    {
        output += m_value;
    }
    else
    {
        output += "\"";
        output += m_value;
        output += "\"";
    }
    return output;
}

bool CVIFField::Match(const char* pattern) const
{
    if (pattern == nullptr || *pattern == '\0')
        return true;
    const std::regex expression(pattern, std::regex::ECMAScript | std::regex::icase);
    return std::regex_match(m_name.get(), expression);
}
