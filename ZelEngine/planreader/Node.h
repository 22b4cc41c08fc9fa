#pragma once
// CNode: the base of every node of a test-suite tree. It holds the node's element, its family,
// the operator's selection, the run state and counters, and the protocol by which every node
// runs (condition, selection, work, result).

#include "promptkit/ResultSummary.h"
#include <QObject>
#include <QString>

#include <pugixml.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "groundwork/FormatInfo.h"
#include "groundwork/SafeString.h"
#include "groundwork/SvWrapper.h"

class CLibWrapper;
class CTestLog;
class CVariable;
class CVariableList;

enum ERunState : std::int32_t {
    RunStateNotRun = 0,
    RunStateExecuting = 1,
    RunStateSucceeded = 2,
    RunStateFailed = 3,
};

enum ESelectOption : std::uint32_t {
    SelectOptionDefault = 0,
    SelectOptionNoDescendants = 2,
    SelectOptionNoAncestors = 4,
};

class CNode : public QObject
{
    Q_OBJECT

public:
    CNode(const pugi::xml_node& element, CNode* parent, std::uint64_t depth, CLibWrapper* library);
    ~CNode() override;
    CNode(const CNode&) = delete;
    CNode& operator=(const CNode&) = delete;

    virtual bool IsValid() const { return true; }
    virtual bool SomethingToExecute() const;
    virtual bool SatisfiesCondition();
    virtual void SetExecuting(bool executing, ERunState state);
    virtual QString GetDiagnosticString() const;
    virtual bool IsSelectable() const { return false; }

public slots:
    virtual void TestSuiteRunStateChanged(ERunState) {}

signals:
    void UpdateNodeRunState(ERunState state);

public:
    virtual const std::vector<CNode*>& DoGetChildren() const { return m_Children; }
    virtual bool DoExecute(bool) { return true; }
    virtual bool DoDiagOnly();

    // Tree.
    CNode* RootNode();
    const CNode* RootNode() const;
    CNode* Parent() const { return m_Parent; }
    const std::vector<CNode*>& GetChildren() const { return DoGetChildren(); }
    std::size_t ChildCount() const { return GetChildren().size(); }
    CNode* GetChild(std::int32_t index) const;
    const std::vector<CNode*>& GetSelectableChildren() const { return m_SelectableChildren; }
    std::size_t SelectableChildCount() const { return m_SelectableChildren.size(); }
    CNode* GetSelectableChild(std::int32_t index) const;
    std::uint32_t SelectableIndexFromChild(const CNode* child) const;
    std::uint32_t SelectableIndexInParent() const;
    CNode* ConditionNode() const { return m_ConditionNode.get(); }
    void CalcFamilyCount();
    std::uint64_t FamilyCount() const { return m_FamilyCount; }
    std::uint64_t SelectedCount() const { return m_SelectedCount; }
    std::uint64_t Depth() const { return m_Depth; }
    const CSafeString& Indent() const { return m_Indent; }
    CSafeString TypeName() const;

    // Selection.
    bool Selected() const { return m_Selected; }
    void SetSelected(bool selected, std::uint32_t option);
    std::uint32_t SelectableDescendentsCount() const;
    std::uint32_t CheckedDescendentsCount() const;
    bool AllDescendantsChecked() const;
    bool NeverSkips() const { return m_NeverSkips; }
    void NeverSkips(bool never) { m_NeverSkips = never; }
    bool ExecutesUnconditionally() const;

    // Run state and counters.
    ERunState RunState() const { return m_RunState; }
    ERunState TestSuiteRunState() const { return RootNode()->RunState(); }
    bool Executing() const { return m_Executing; }
    ResultSummary& Results() { return m_Results; }
    std::uint32_t RunCount() const { return m_Results.Get(ResultSummary::TestsRun); }
    std::uint32_t PassCount() const { return m_Results.Get(ResultSummary::TestsPassed); }
    std::uint32_t WarningCount() const { return m_Results.Get(ResultSummary::TestsWithWarnings); }
    std::uint32_t AbortCount() const { return m_Results.Get(ResultSummary::TestsAborted); }
    std::uint32_t FailCount() const { return m_Results.Get(ResultSummary::TestsFailed); }
    bool NodePassed() const { return PassCount() == RunCount(); }
    void ResetRunCount() { m_Results.Reset(); }
    void IncrementRunCount(const CTestLog& log, bool isTest);

    // Execution.
    bool Execute(bool stopOnFail);
    void ExecutionInit();
    bool DiagOnly() { return Selected() ? DoDiagOnly() : true; }
    void GotoOutput() {}
    void AddOutputLoc() {}

    // Variables and library.
    static void VariableList(CVariableList* list);
    static CVariableList& VariableList();
    CVariable& GetVariable(const QString& name);
    CLibWrapper* DoGetLibWrapper() const { return m_LibWrapper; }
    CLibWrapper* GetLibWrapper() const;

    // XML access.
    const pugi::xml_node& Element() const { return m_Node; }
    CSafeString AttributeValue(const sv_wrapper& name) const;
    QString Attribute(const char* name) const;
    bool HasAttribute(const sv_wrapper& name) const;
    bool Confirm(const sv_wrapper& name, const sv_wrapper& value) const;
    pugi::xml_object_range<pugi::xml_node_iterator> GetXmlChildElements() const;
    pugi::xpath_node_set RunQuery(const CSafeString& xpath) const;

    static const CFormatInfo NODE_LOG_FORMAT;

protected:
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;

    // Takes a child out of the child lists; it stays owned by this node.
    void DetachChild(CNode* child);

    std::vector<CNode*> m_Children;
    std::vector<CNode*> m_SelectableChildren;
    std::uint64_t m_FamilyCount = 0;
    std::uint64_t m_SelectedCount = 0;
    CNode* m_Parent;
    ResultSummary m_Results;
    bool m_Executing = false;
    bool m_Selected = false;
    ERunState m_RunState = RunStateNotRun;
    pugi::xml_node m_Node;
    std::uint64_t m_Depth;
    CSafeString m_Indent;
    std::unique_ptr<CNode> m_ConditionNode;
    CLibWrapper* m_LibWrapper;
    bool m_NeverSkips = false;

private:
    bool RunStateFollowed() const;

    // Connections to UpdateNodeRunState, the root's own among them.
    std::atomic<int> m_RunStateListeners{0};

    std::vector<std::unique_ptr<CNode>> m_Owned;
    static CVariableList* m_VariableList;
};

CSafeString AttributeValue(const pugi::xml_node& node, const sv_wrapper& name);
CSafeString XmlNodeTextToString(const char* text);
QString GetDialogTitle();
void SetDialogTitle(const QString& title);
