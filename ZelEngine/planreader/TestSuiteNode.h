#pragma once
// CTestSuiteNode: the root of a suite's tree. Building it builds the tree; executing it is one
// complete run: variables reset, library loaded, init group, the other children, exit group.

#include <QString>

#include <memory>

#include "conformkit/state/AppState.h"
#include "planreader/Node.h"
#include "planreader/Variable.h"

class CGroupNode;
class CLibWrapper;

class CTestSuiteNode : public CNode
{
    Q_OBJECT

public:
    explicit CTestSuiteNode(const pugi::xml_node& element);
    ~CTestSuiteNode() override;

    bool IsValid() const override { return static_cast<bool>(m_Node); }
    bool SomethingToExecute() const override { return true; }
    bool IsSelectable() const override { return true; }
    bool DoExecute(bool stopOnFail) override;
    bool DoDiagOnly() override;

    QString Name() const;
    void EmitNodeSettings();
    std::uint32_t GroupIndexInParent() const { return 0; }
    static pugi::xml_node GetVariablesNode(const pugi::xml_node& node);
    void ResetVariableList(const pugi::xml_node& element, CVariableList& list);
    CGroupNode* InitGroup() const { return m_InitGroup; }
    CGroupNode* ExitGroup() const { return m_ExitGroup; }
    bool HasOwnMode() const { return m_HasOwnMode; }
    ETestSuiteMode OwnMode() const { return m_OwnMode; }

signals:
    void UpdateExecutionType(ETestSuiteExecutionType et);
    void UpdateTestSuiteMode(ETestSuiteMode tsm, bool doAnyway);
    void UpdateTestSuiteState(ERunState rs);

public slots:
    void TestSuiteRunStateChanged(ERunState rs) override { emit UpdateTestSuiteState(rs); }

private:
    CTestSuiteNode(const pugi::xml_node& element, std::unique_ptr<CLibWrapper>&& library);

    // The run's steps; each returns the result it leaves.
    bool LoadLibrary();
    bool RunInitAndGroups(bool stopOnFail);
    bool RunExitGroup(bool result);
    void FinishRun();
    void RequireGroups() const;

    std::unique_ptr<CLibWrapper> m_Library;
    ETestSuiteMode m_OwnMode = TestSuiteModeNormal;
    bool m_HasOwnMode = false;
    CVariableList m_Variables;
    CGroupNode* m_InitGroup = nullptr;
    CGroupNode* m_ExitGroup = nullptr;
};
