#include "planreader/NumericValueNode.h"

#include <charconv>
#include <string>

#include "groundwork/DoThrow.h"
#include "internal/EngineText.h"
#include "internal/NodeLog.h"
#include "conformkit/input/UIUpdate.h"
#include "planreader/Variable.h"

namespace
{

// Decimal, or hexadecimal after "0x"; every character a digit, at least one, no sign.
std::optional<std::uint64_t> ReadNumber(std::string_view text)
{
    int base = 10;
    if (text.size() >= 2 && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty() || text[0] == '+' || text[0] == '-')
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

CNumericValueNode::CNumericValueNode(const pugi::xml_node& element, CNode* parent, std::uint64_t depth)
    : CNumericBaseNode(element, parent, depth)
{
}

std::optional<std::uint64_t> CNumericValueNode::Calculate()
{
    const CSafeString name = TypeName();
    const CSafeString text = AttributeValue("value");
    if (text.empty())
        DoThrow<CTestSuiteException>(TEST_STATUS_ABORT, "\n%s(%d): %s:\n%s element missing required attribute %s.",
                                     ENGINE_LOCATION("Calculate"), name, "value");
    const std::string_view view = text.whole();
    std::optional<std::uint64_t> value;
    if (view.front() == '$') {
        value = GetVariable(ToQText(text)).Value();
    } else if (view.front() < '0' || view.front() > '9') {
        const QString lower = ToQText(text).toLower();
        if (lower == QLatin1String("true"))
            value = 1;
        else if (lower == QLatin1String("false") || lower == QLatin1String("null"))
            value = 0;
    } else {
        value = ReadNumber(view);
    }
    if (!value)
        DoThrow<CTestSuiteException>(TEST_STATUS_ABORT, "\n%s(%d): %s:\nInvalid value for %s/@%s: %s",
                                     ENGINE_LOCATION("Calculate"), name, "value", text);
    m_Value = *value;
    NodeLine("%s - In %s: value attribute string=\"%s\", value = %llu (0x%llX)", m_Indent, name, text,
             static_cast<unsigned long long>(m_Value), static_cast<unsigned long long>(m_Value));
    FlushOutput(true);
    return m_Value;
}
