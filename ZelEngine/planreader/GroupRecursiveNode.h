#pragma once
// "x:Group": a group that runs its children in passes, counting an iterator value from "from"
// towards "to" by "interval", or driven by "x:LoopTerminate" and "x:NextIteration" children.
// Without a bound and without a terminating expression it runs once.

#include <QString>

#include <cstdint>
#include <functional>

#include "planreader/GroupNode.h"

class CBooleanBaseNode;
class CNumericBaseNode;
class CVariable;

class CGroupRecursiveNode : public CGroupNode
{
public:
    CGroupRecursiveNode(const pugi::xml_node& element, std::uint64_t depth, CNode* parent);

    QString GetDiagnosticString() const override;
    bool IsSelectable() const override { return true; }
    bool DoExecute(bool stopOnFail) override;
    bool DoDiagOnly() override { return CGroupNode::DoDiagOnly(); }

    void InitExecution();
    bool ShouldTerminateLoop() { return m_LoopTerminator(); }
    bool Iterate();
    bool CanIterate() const;
    bool CallCustomLoopTerminate();
    bool CallCustomIterator();
    void DoUpdateVariable(const char* attribute, std::uint64_t value, bool mustExist);
    std::uint64_t ExtractValue(const QString& attribute) { return CGroupNode::ExtractValue(attribute); }
    QString Name() const { return Attribute("name"); }
    std::uint64_t IteratorValue() const { return m_IteratorValue; }

private:
    using Strategy = std::function<bool()>;

    bool RunPasses(bool stopOnFail);

    CVariable* m_IteratorVariable = nullptr;
    CNumericBaseNode* m_NextIterationNode = nullptr;
    CBooleanBaseNode* m_LoopTerminateNode = nullptr;
    std::uint64_t m_From = 0;
    std::uint64_t m_To = 1;
    std::uint64_t m_IteratorValue = 1;
    std::uint64_t m_Interval = 1;
    bool m_Increment;
    bool m_StrictBreak;
    Strategy m_LoopTerminator;
    Strategy m_LoopIterator;
    const Strategy m_AlwaysFalse;
    const Strategy m_AlwaysTrue;
    const Strategy m_RunOnce;
    const Strategy m_CallCustomLoopTerminate;
    const Strategy m_CheckIterator;
    const Strategy m_CallCustomIterator;
    const Strategy m_SimpleIterator;
    bool m_PassStarted = false;
};
