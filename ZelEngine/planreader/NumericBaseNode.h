#pragma once
// Number-valued nodes. They never run by themselves: their parents ask them for a value.
// CNumericCalcNode is "x:NextIteration": the value of its first child.

#include <cstdint>
#include <optional>

#include "planreader/Node.h"

class CNumericBaseNode : public CNode
{
public:
    CNumericBaseNode(const pugi::xml_node& element, CNode* parent, std::uint64_t depth);

    bool SomethingToExecute() const override { return false; }
    bool DoExecute(bool) override;

    // None when the calculation failed in a way that was logged rather than thrown.
    virtual std::optional<std::uint64_t> Calculate() = 0;
    std::uint64_t Value() const { return m_Value; }

protected:
    std::uint64_t m_Value = 0;
};

class CNumericCalcNode : public CNumericBaseNode
{
public:
    CNumericCalcNode(const pugi::xml_node& element, CNode* parent, std::uint64_t depth);

    QString GetDiagnosticString() const override { return CNode::GetDiagnosticString(); }
    bool IsSelectable() const override { return false; }
    bool DoExecute(bool) override;
    bool DoDiagOnly() override { return true; }
    std::optional<std::uint64_t> Calculate() override;
};
