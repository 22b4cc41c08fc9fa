#include "planreader/GroupNode.h"

#include <exception>
#include <new>

#include "planreader/BoolPopupNode.h"
#include "groundwork/DoThrow.h"
#include "internal/EngineText.h"
#include "groundwork/FormattedString.h"
#include "planreader/FunctionNode.h"
#include "internal/NodeLog.h"
#include "planreader/PromptNodes.h"
#include "conformkit/log/TestLog.h"
#include "groundwork/UserAbort.h"
#include "planreader/Variable.h"

namespace
{

bool IsGroupName(const CSafeString& name)
{
    return name == CSafeString("x:InitGroup") || name == CSafeString("x:ExitGroup");
}

bool IsPrompt(const CNode* node)
{
    return dynamic_cast<const CBoolPopupNode*>(node) != nullptr ||
           dynamic_cast<const CInfoPopupNode*>(node) != nullptr ||
           dynamic_cast<const CSetPopupNode*>(node) != nullptr;
}

} // namespace

CGroupNode::CGroupNode(const pugi::xml_node& element, std::uint64_t depth, CNode* parent)
    : CNode(element, parent, depth, nullptr)
{
}

bool CGroupNode::SomethingToExecute() const
{
    if (GetChildren().empty())
        DoThrow<CTestSuiteException>(TEST_STATUS_ABORT, "\n%s(%d): %s:\n%s must have at least one child element.",
                                     ENGINE_LOCATION("SomethingToExecute"), TypeName());
    return true;
}

QString CGroupNode::GetDiagnosticString() const
{
    return m_Executing ? QString() : CNode::GetDiagnosticString();
}

std::uint64_t CGroupNode::ExtractValue(const QString& attribute) const
{
    return VariableList().ExtractValue(Attribute(attribute.toUtf8().constData()));
}

bool CGroupNode::RunChildInDebugMode(CNode* child) const
{
    if (CAppState::TestSuiteMode() != TestSuiteModeDebug)
        return true;
    if (child == nullptr) {
        CAppState::Log()->Abort("INTERNAL ERROR: NULL test suite node.");
        return false;
    }
    if (IsGroupName(TypeName())) {
        child->NeverSkips(true);
        return true;
    }
    if (CheckedDescendentsCount() == 0)
        return false;
    if (dynamic_cast<const CGroupNode*>(child) != nullptr) {
        for (CNode* grandChild : child->GetChildren())
            if (RunChildInDebugMode(grandChild))
                return true;
        return false;
    }
    const auto* function = dynamic_cast<const CFunctionNode*>(child);
    if (IsPrompt(child) || (function != nullptr && (function->HasRefParam() || !function->IsTest()))) {
        child->NeverSkips(true);
        return true;
    }
    return child->Selected();
}

bool CGroupNode::RunChildren(bool stopOnFail)
{
    bool result = true;
    for (CNode* child : GetChildren()) {
        if (child == nullptr || !RunChildInDebugMode(child))
            continue;
        const bool passed = child->Execute(stopOnFail);
        result = result && passed;
        if (!passed && stopOnFail)
            return false;
    }
    return result;
}

bool CGroupNode::DoExecute(bool stopOnFail)
{
    const CSafeString name = TypeName();
    try {
        NodeLine("%s - Entering %s.", m_Indent, name);
        const bool result = RunChildren(stopOnFail);
        NodeLine("%s - Exiting %s.", m_Indent, name);
        return result;
    } catch (const std::bad_alloc&) {
        if (CTestLog* log = CAppState::CurrentTestLog())
            log->Close();
        throw;
    } catch (const ZelUserAbort&) {
        NodeLine("%s - Aborted by user %s.", m_Indent, name);
        throw;
    } catch (const ZelException& e) {
        NodeLine("{%s - Unexpected Tarnwick failure - %s:\n   - %s.", m_Indent, name, e.what());
    } catch (const std::exception& e) {
        NodeLine("{%s - Unexpected failure - %s:\n   - %s.", m_Indent, name, e.what());
    } catch (...) {
        NodeLine("%s - Unexpected failure - %s.", m_Indent, name);
    }
    return false;
}

bool CGroupNode::DoDiagOnly()
{
    VerbatimLine(TEST_STATUS_PASS, CFormattedString("%s", GetDiagnosticString().toUtf8().constData()).Text());
    bool result = true;
    for (CNode* child : GetChildren())
        result = child->DiagOnly() && result;
    return result;
}
