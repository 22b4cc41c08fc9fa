#pragma once
// "x:Expression": one arithmetic operator folded from the left over two or more numeric terms.
// Arithmetic is unsigned 64-bit and never wraps.

#include <QString>

#include <functional>
#include <map>

#include "planreader/NumericBaseNode.h"

class CNumericExpressionNode : public CNumericBaseNode
{
public:
    using Operation = std::function<std::uint64_t(std::uint64_t, std::uint64_t)>;

    CNumericExpressionNode(const pugi::xml_node& element, CNode* parent, std::uint64_t depth);

    QString GetDiagnosticString() const override { return CNode::GetDiagnosticString(); }
    bool DoDiagOnly() override { return true; }
    std::optional<std::uint64_t> Calculate() override;

    static std::uint64_t Add(std::uint64_t lhs, std::uint64_t rhs);
    static std::uint64_t Subtract(std::uint64_t lhs, std::uint64_t rhs);
    static std::uint64_t Multiply(std::uint64_t lhs, std::uint64_t rhs);
    static std::uint64_t Divide(std::uint64_t lhs, std::uint64_t rhs);
    static std::uint64_t Modulus(std::uint64_t lhs, std::uint64_t rhs);
    static const std::map<QString, Operation> m_OperatorList;

private:
    Operation m_Operation;
};
