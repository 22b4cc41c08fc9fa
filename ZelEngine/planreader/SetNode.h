#pragma once
// "x:Set": stores the value of its first numeric child in the suite variable it names.

#include "planreader/NumericBaseNode.h"

class CSetNode : public CNumericCalcNode
{
public:
    CSetNode(const pugi::xml_node& element, CNode* parent, std::uint64_t depth);

    bool SomethingToExecute() const override { return ExecutesUnconditionally() || Selected(); }
    QString GetDiagnosticString() const override { return CNode::GetDiagnosticString(); }
    bool IsSelectable() const override { return true; }
    bool DoExecute(bool) override;
    bool DoDiagOnly() override { return true; }
    QString Label() const { return Attribute("label"); }

private:
    QString m_Variable;
};
