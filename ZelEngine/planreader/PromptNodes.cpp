#include "planreader/PromptNodes.h"

#include <limits>

#include "internal/EngineText.h"
#include "groundwork/FormattedString.h"
#include "internal/NodeLog.h"
#include "internal/PromptCalls.h"
#include "internal/PromptLog.h"
#include "internal/ReportEntry.h"
#include "conformkit/input/UIUpdate.h"
#include "planreader/Variable.h"

std::uint32_t PromptTimeout(const QString& text)
{
    return text.isEmpty() ? kNoTimeout : CNode::VariableList().GetLong(text);
}

CInfoPopupNode::CInfoPopupNode(const pugi::xml_node& element, CNode* parent, std::uint64_t depth)
    : CNode(element, parent, depth, nullptr),
      m_Text(Attribute("text")),
      m_Button(HasAttribute("button") ? Attribute("button") : QStringLiteral("OK")),
      m_Timeout(Attribute("timeout"))
{
}

bool CInfoPopupNode::DoExecute(bool)
{
    const CSafeString label = AttributeValue("label");
    const CSafeString name = TypeName();
    BlankLine();
    OpenReportEntry(label.get(), false);
    NodeLine("%s - Entering %s: %s.", m_Indent, name, label);
    CAppState::Log()->Info("Inform user:\n%s.", ToText(m_Text));
    FlushOutput(true);
    const std::uint32_t timeout = PromptTimeout(m_Timeout);
    PromptShowInfo(timeout, ToText(m_Text), ToText(m_Button));
    NodeLine("%s - Exiting %s: %s.", m_Indent, name, label);
    if (PromptTimedOut())
        TimedOutLine("Info popup dialog timed out.");
    return FinishPromptNode(*this);
}

CSetPopupNode::CSetPopupNode(const pugi::xml_node& element, CNode* parent, std::uint64_t depth)
    : CNode(element, parent, depth, nullptr),
      m_Variable(Attribute("variable")),
      m_Label(HasAttribute("label") ? Attribute("label") : QStringLiteral("Select a value:")),
      m_Text(Attribute("text")),
      m_Hex(element.attribute("hex").as_bool(false)),
      m_Initialize(element.attribute("initialize").as_bool(true)),
      m_Min(element.attribute("min").as_ullong(0)),
      m_Max(element.attribute("max").as_ullong(std::numeric_limits<std::uint64_t>::max())),
      m_Timeout(Attribute("timeout"))
{
}

bool CSetPopupNode::DoExecute(bool)
{
    const CSafeString label = AttributeValue("label");
    const CSafeString name = TypeName();
    const CSafeString variableName = ToText(m_Variable);
    BlankLine();
    OpenReportEntry(label.get(), false);
    NodeLine("%s - Entering %s: %s.", m_Indent, name, label);

    const auto min = static_cast<unsigned long long>(m_Min);
    const auto max = static_cast<unsigned long long>(m_Max);
    const bool unbounded = m_Max == std::numeric_limits<std::uint64_t>::max();
    const CFormattedString range = unbounded ? (m_Hex ? CFormattedString("min: %llX, max: unbounded", min)
                                                      : CFormattedString("min: %llu, max: unbounded", min))
                                             : (m_Hex ? CFormattedString("min: %llX, max: %llX", min, max)
                                                      : CFormattedString("min: %llu, max: %llu", min, max));
    CAppState::Log()->Info("Prompt user for integer (with range [%s]): ", range);
    CAppState::Log()->Write(static_cast<LOG_TYPE>(TEST_STATUS_PASS), Verbose, CNode::NODE_LOG_FORMAT,
                            "Prompt user for new value for %s", variableName);
    FlushOutput(true);

    CVariable& variable = VariableList().GetVariable(m_Variable);
    const std::uint32_t timeout = PromptTimeout(m_Timeout);
    static_assert(sizeof(std::uintptr_t) == sizeof(std::uint64_t), "a variable's value is one pointer-sized word");
    PromptGetInteger(timeout, ToText(m_Text), ToText(m_Label), reinterpret_cast<std::uintptr_t*>(variable.Address()),
                     m_Hex ? ENumericBase::Hexadecimal : ENumericBase::Decimal, m_Initialize, m_Max, m_Min);
    if (PromptTimedOut())
        TimedOutLine("Set integer dialog timed out.");
    if (PromptReturnedResult()) {
        variable.Set(variable.Value());
        const auto value = static_cast<unsigned long long>(variable.Value());
        CAppState::Log()->Info("Setting %s to %llu (0x%llX)", variableName, value, value);
    }
    FlushOutput(true);
    NodeLine("%s - Exiting %s: %s.", m_Indent, name, label);
    return FinishPromptNode(*this);
}
