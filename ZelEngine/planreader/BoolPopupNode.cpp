#include "planreader/BoolPopupNode.h"

#include "internal/EngineText.h"
#include "internal/NodeLog.h"
#include "internal/PromptCalls.h"
#include "internal/PromptLog.h"
#include "planreader/PromptNodes.h"
#include "internal/ReportEntry.h"
#include "conformkit/input/UIUpdate.h"
#include "planreader/Variable.h"

CBoolPopupNode::CBoolPopupNode(const pugi::xml_node& element, CNode* parent, std::uint64_t depth)
    : CNode(element, parent, depth, nullptr),
      m_Variable(Attribute("variable")),
      m_Text(Attribute("text")),
      m_YesButton(HasAttribute("yes_button") ? Attribute("yes_button") : QStringLiteral("Yes")),
      m_NoButton(HasAttribute("no_button") ? Attribute("no_button") : QStringLiteral("No")),
      m_Timeout(Attribute("timeout"))
{
}

bool CBoolPopupNode::DoExecute(bool)
{
    CAppState::UserInput();
    const CSafeString label = AttributeValue("label");
    const CSafeString name = TypeName();
    const CSafeString variableName = ToText(m_Variable);
    const CSafeString yes = ToText(m_YesButton);
    const CSafeString no = ToText(m_NoButton);
    BlankLine();
    OpenReportEntry(label.get(), false);
    NodeLine("%s - Entering %s: %s.", m_Indent, name, label);
    CAppState::Log()->Write(static_cast<LOG_TYPE>(TEST_STATUS_PASS), Detailed,
                            *ZelLogger::GetDefaultFormat(TEST_STATUS_PASS), "Prompting user for new value for %s",
                            variableName);
    FlushOutput(true);

    CVariable& variable = VariableList().GetVariable(m_Variable);
    CAppState::Log()->Info("Request boolean choice:\n%s. [%s/%s]", ToText(m_Text), yes, no);
    const std::uint32_t timeout = PromptTimeout(m_Timeout);
    // The prompt reads and writes the answer as the first byte of the variable's value.
    auto* answer = reinterpret_cast<bool*>(variable.Address());
    PromptBooleanChoice(timeout, ToText(m_Text), answer, yes, no);
    NodeLine("%s - Exiting %s: %s.", m_Indent, name, label);
    if (PromptTimedOut())
        TimedOutLine("Boolean selection popup dialog timed out.");
    if (PromptReturnedResult()) {
        const bool chosen = (variable.Value() & 0xFF) != 0;
        variable.Set(chosen ? 1 : 0);
        CAppState::Log()->Info("User selected %s", chosen ? yes : no);
        CAppState::Log()->Write(static_cast<LOG_TYPE>(TEST_STATUS_PASS), Detailed,
                                *ZelLogger::GetDefaultFormat(TEST_STATUS_PASS), "Setting variable %s = %s.",
                                variableName, chosen ? "TRUE" : "FALSE");
    }
    FlushOutput(true);
    return FinishPromptNode(*this);
}
