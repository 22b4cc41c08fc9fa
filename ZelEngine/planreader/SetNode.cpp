#include "planreader/SetNode.h"

#include "internal/EngineText.h"
#include "internal/NodeLog.h"
#include "internal/ReportEntry.h"
#include "planreader/Variable.h"

CSetNode::CSetNode(const pugi::xml_node& element, CNode* parent, std::uint64_t depth)
    : CNumericCalcNode(element, parent, depth), m_Variable(Attribute("variable"))
{
}

bool CSetNode::DoExecute(bool)
{
    const CSafeString label = AttributeValue("label");
    const CSafeString name = TypeName();
    const CSafeString variableName = ToText(m_Variable);
    OpenReportEntry(label.get(), false);
    NodeLine("%s - Entering %s: %s.", m_Indent, name, label);
    CAppState::Log()->Write(static_cast<LOG_TYPE>(TEST_STATUS_PASS), Detailed,
                            *ZelLogger::GetDefaultFormat(TEST_STATUS_PASS), "Calculating new value for %s",
                            variableName);
    CVariable& variable = VariableList().GetVariable(m_Variable);
    const std::optional<std::uint64_t> value = Calculate();
    if (value) {
        m_Value = *value;
        variable.ValueRef() = *value;
        CAppState::Log()->Info("Setting %s to %llu (0x%llX)", variableName, static_cast<unsigned long long>(*value),
                               static_cast<unsigned long long>(*value));
        NodeLine("%s - Exiting %s: %s.", m_Indent, name, label);
    } else {
        AbortLine("%s calculation failed.", name);
    }
    CountIntoNode(*this, false);
    OpenSeparatorEntry();
    return value.has_value();
}
