#include "planreader/Node.h"

#include <QMetaMethod>

#include <limits>
#include <new>
#include <string>
#include <unordered_map>

#include "conformkit/state/AppState.h"
#include "groundwork/DoThrow.h"
#include "groundwork/FormattedString.h"
#include "conformkit/startup/LibWrapper.h"
#include "conformkit/log/LogFormats.h"
#include "conformkit/log/Logger.h"
#include "planreader/MakeNode.h"
#include "planreader/TestSuiteNode.h"
#include "internal/NodeLog.h"
#include "groundwork/QtSignaler.h"
#include "conformkit/log/TestLog.h"
#include "conformkit/input/UIUpdate.h"
#include "groundwork/UserAbort.h"
#include "planreader/Variable.h"

namespace
{

CFormatInfo MakeNodeLogFormat()
{
    return MakeFormat({ZelColor{59, 59, 59, 255}, kWhite, kNormalFontWeight, true, true, false});
}

QString& DialogTitle()
{
    static QString title;
    return title;
}

} // namespace

const CFormatInfo CNode::NODE_LOG_FORMAT = MakeNodeLogFormat();
CVariableList* CNode::m_VariableList = nullptr;

CNode::CNode(const pugi::xml_node& element, CNode* parent, std::uint64_t depth, CLibWrapper* library)
    : m_Parent(parent), m_Node(element), m_Depth(depth), m_Indent(depth * 2, ' '), m_LibWrapper(library)
{
    if (!m_Node)
        return;
    for (pugi::xml_node child = m_Node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        std::unique_ptr<CNode> node = MakeNode(child, this, m_Depth);
        if (!node)
            continue;
        if (std::string_view(child.name()) == "x:Condition") {
            m_ConditionNode = std::move(node);
            continue;
        }
        m_Children.push_back(node.get());
        if (node->IsSelectable())
            m_SelectableChildren.push_back(node.get());
        m_Owned.push_back(std::move(node));
    }
    connect(this, &CNode::UpdateNodeRunState, RootNode(), &CNode::TestSuiteRunStateChanged);
}

CNode::~CNode() = default;

void CNode::DetachChild(CNode* child)
{
    std::erase(m_Children, child);
    std::erase(m_SelectableChildren, child);
}

CNode* CNode::RootNode()
{
    CNode* node = this;
    while (node->m_Parent != nullptr)
        node = node->m_Parent;
    return node;
}

const CNode* CNode::RootNode() const
{
    return const_cast<CNode*>(this)->RootNode();
}

CNode* CNode::GetChild(std::int32_t index) const
{
    const auto& children = GetChildren();
    return index >= 0 && static_cast<std::size_t>(index) < children.size() ? children[index] : nullptr;
}

CNode* CNode::GetSelectableChild(std::int32_t index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < m_SelectableChildren.size() ? m_SelectableChildren[index]
                                                                                       : nullptr;
}

std::uint32_t CNode::SelectableIndexFromChild(const CNode* child) const
{
    for (std::size_t i = 0; i < m_SelectableChildren.size(); ++i)
        if (m_SelectableChildren[i] == child)
            return static_cast<std::uint32_t>(i);
    return 0;
}

std::uint32_t CNode::SelectableIndexInParent() const
{
    return m_Parent != nullptr ? m_Parent->SelectableIndexFromChild(this) : 0;
}

void CNode::CalcFamilyCount()
{
    m_FamilyCount = 1;
    for (const CNode* child : GetChildren())
        m_FamilyCount += child->FamilyCount();
}

CSafeString CNode::TypeName() const
{
    return m_Node ? CSafeString(m_Node.name()) : CSafeString("<Invalid Node>");
}

void CNode::SetSelected(bool selected, std::uint32_t option)
{
    m_Selected = selected;
    if ((option & SelectOptionNoDescendants) == 0)
        for (CNode* child : m_SelectableChildren)
            child->SetSelected(selected, option | SelectOptionNoAncestors);
    if ((option & SelectOptionNoAncestors) == 0)
        for (CNode* node = m_Parent; node != nullptr; node = node->m_Parent)
            node->m_Selected = node->AllDescendantsChecked();
}

std::uint32_t CNode::SelectableDescendentsCount() const
{
    std::uint32_t count = 0;
    for (const CNode* child : m_SelectableChildren)
        count += 1 + child->SelectableDescendentsCount();
    return count;
}

std::uint32_t CNode::CheckedDescendentsCount() const
{
    std::uint32_t count = 0;
    for (const CNode* child : m_SelectableChildren)
        count += (child->Selected() ? 1 : 0) + child->CheckedDescendentsCount();
    return count;
}

bool CNode::AllDescendantsChecked() const
{
    return SelectableDescendentsCount() == CheckedDescendentsCount();
}

bool CNode::ExecutesUnconditionally() const
{
    if (!IsSelectable() || NeverSkips() || Selected())
        return true;
    for (const CNode* node = m_Parent; node != nullptr; node = node->m_Parent)
        if (!node->IsSelectable())
            return true;
    return false;
}

bool CNode::SomethingToExecute() const
{
    if (ExecutesUnconditionally())
        return true;
    // An unselected leaf does not end the search: a later sibling may still be selected.
    for (const CNode* child : GetChildren()) {
        if (!child->IsSelectable() || !child->GetChildren().empty()) {
            if (child->SomethingToExecute())
                return true;
        } else if (child->Selected()) {
            return true;
        }
    }
    return false;
}

bool CNode::SatisfiesCondition()
{
    return m_ConditionNode == nullptr || m_ConditionNode->SatisfiesCondition();
}

void CNode::SetExecuting(bool executing, ERunState state)
{
    m_Executing = executing;
    m_RunState = state;
    if (RunStateFollowed())
        emit UpdateNodeRunState(state);
    FlushOutput(false);
}

bool CNode::RunStateFollowed() const
{
    // The root only repeats each state for whoever follows the suite; with nobody there, the call
    // queued to it from the run thread would only wake the main thread.
    static const QMetaMethod repeated = QMetaMethod::fromSignal(&CTestSuiteNode::UpdateTestSuiteState);
    const auto* root = qobject_cast<const CTestSuiteNode*>(RootNode());
    return root == nullptr || root->isSignalConnected(repeated) || m_RunStateListeners.load() > 1;
}

void CNode::connectNotify(const QMetaMethod& signal)
{
    if (signal == QMetaMethod::fromSignal(&CNode::UpdateNodeRunState))
        ++m_RunStateListeners;
}

void CNode::disconnectNotify(const QMetaMethod& signal)
{
    // A disconnection of everything names no signal: whoever is left is then assumed to listen.
    if (!signal.isValid())
        m_RunStateListeners = std::numeric_limits<int>::max() / 2;
    else if (signal == QMetaMethod::fromSignal(&CNode::UpdateNodeRunState))
        --m_RunStateListeners;
}

QString CNode::GetDiagnosticString() const
{
    return QString::fromUtf8(CFormattedString("This is a Test Suite Node.  Type: %s.", TypeName()).Text());
}

bool CNode::DoDiagOnly()
{
    VerbatimLine(TEST_STATUS_PASS, GetDiagnosticString().toUtf8().constData());
    return true;
}

void CNode::IncrementRunCount(const CTestLog& log, bool isTest)
{
    for (CNode* node = this; node != nullptr; node = node->m_Parent) {
        if (!node->IsSelectable())
            break;
        ResultSummary& results = node->m_Results;
        results.Increment(ResultSummary::Runs);
        const bool unsuccessful = log.AbortCount() != 0 || log.FailureCount() != 0;
        if (isTest) {
            results.Increment(ResultSummary::TestsRun);
            results.Increment(ResultSummary::TestsAborted, log.AbortCount() != 0 ? 1 : 0);
            results.Increment(ResultSummary::TestsFailed, log.FailureCount() != 0 ? 1 : 0);
            results.Increment(ResultSummary::TestsWithWarnings, log.WarningCount() != 0 ? 1 : 0);
            results.Increment(unsuccessful ? ResultSummary::FailedRuns : ResultSummary::TestsPassed);
        } else if (unsuccessful) {
            results.Increment(ResultSummary::FailedRuns);
        }
        if (CAppState::HasQtSignaler())
            emit CAppState::QtSignaler()->UpdateResults();
    }
}

bool CNode::Execute(bool stopOnFail)
{
    FlushOutput(false);
    if (!SatisfiesCondition() || !SomethingToExecute())
        return true;
    try {
        SetExecuting(true, RunStateExecuting);
        const bool result =
            CAppState::ExecutionType() == ExecutionTypeValidate ? DoDiagOnly() : DoExecute(stopOnFail);
        SetExecuting(false, result ? RunStateSucceeded : RunStateFailed);
        return result;
    } catch (const ZelUserAbort&) {
        throw;
    } catch (...) {
        // A pending abort must not replace the exception on its way out; it is thrown at the
        // next flush after this one.
        const UserAbortPauseScope pause;
        SetExecuting(false, RunStateFailed);
        throw;
    }
}

void CNode::ExecutionInit()
{
    m_RunState = RunStateNotRun;
    ResetRunCount();
    for (CNode* child : GetChildren())
        child->ExecutionInit();
}

void CNode::VariableList(CVariableList* list)
{
    m_VariableList = list;
}

CVariableList& CNode::VariableList()
{
    if (m_VariableList == nullptr)
        DoThrow<ZelParseTreeException>(
            TEST_STATUS_ABORT, "Internal Error: the Variable List for this test suite has not been initialized.");
    return *m_VariableList;
}

CVariable& CNode::GetVariable(const QString& name)
{
    return VariableList().GetVariable(name);
}

CLibWrapper* CNode::GetLibWrapper() const
{
    for (const CNode* node = this; node != nullptr; node = node->m_Parent)
        if (CLibWrapper* wrapper = node->DoGetLibWrapper())
            return wrapper;
    return nullptr;
}

CSafeString CNode::AttributeValue(const sv_wrapper& name) const
{
    return ::AttributeValue(m_Node, name);
}

QString CNode::Attribute(const char* name) const
{
    return QString::fromUtf8(m_Node.attribute(name).value());
}

bool CNode::HasAttribute(const sv_wrapper& name) const
{
    return m_Node && m_Node.attribute(CSafeString(name).get());
}

bool CNode::Confirm(const sv_wrapper& name, const sv_wrapper& value) const
{
    return AttributeValue(name) == CSafeString(value);
}

pugi::xml_object_range<pugi::xml_node_iterator> CNode::GetXmlChildElements() const
{
    return m_Node.children();
}

pugi::xpath_node_set CNode::RunQuery(const CSafeString& xpath) const
{
    if (!m_Node)
        return {};
    // Compiling a query allocates and frees a block each time; nodes ask the same few queries
    // over and over, so each thread keeps them compiled.
    thread_local std::unordered_map<std::string, pugi::xpath_query> compiled;
    auto query = compiled.find(xpath.get());
    if (query == compiled.end())
        query = compiled.try_emplace(xpath.get(), xpath.get()).first;
    return query->second.evaluate_node_set(m_Node);
}

CSafeString AttributeValue(const pugi::xml_node& node, const sv_wrapper& name)
{
    if (!node)
        return {};
    return CSafeString(node.attribute(CSafeString(name).get()).value());
}

CSafeString XmlNodeTextToString(const char* text)
{
    return CSafeString(text);
}

QString GetDialogTitle()
{
    return DialogTitle();
}

void SetDialogTitle(const QString& title)
{
    DialogTitle() = title;
}
