#pragma once
// "x:Value": a number literal, a word literal or, with a leading "$", a suite variable.

#include "planreader/NumericBaseNode.h"

class CNumericValueNode : public CNumericBaseNode
{
public:
    CNumericValueNode(const pugi::xml_node& element, CNode* parent, std::uint64_t depth);

    QString GetDiagnosticString() const override { return CNode::GetDiagnosticString(); }
    bool DoDiagOnly() override { return true; }
    std::optional<std::uint64_t> Calculate() override;
};
