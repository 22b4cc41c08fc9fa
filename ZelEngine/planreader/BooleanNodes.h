#pragma once
// Truth-valued nodes: "x:And"/"x:Or" over two or more terms, "x:Not"/"x:Condition"/
// "x:LoopTerminate" over one, and "x:Comparison" of two numbers.

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "planreader/Node.h"

class CBooleanBaseNode : public CNode
{
public:
    CBooleanBaseNode(const pugi::xml_node& element, CNode* parent, std::uint64_t depth);

    bool SomethingToExecute() const override { return false; }
    bool SatisfiesCondition() override { return Calculate().value_or(false); }
    bool DoExecute(bool) override { return Calculate().value_or(false); }

    virtual std::optional<bool> Calculate() = 0;
    bool Value() const { return m_Value; }

protected:
    bool m_Value = false;
};

class CBooleanCalcBinaryNode : public CBooleanBaseNode
{
public:
    using Operator = std::function<bool(bool, bool)>;

    CBooleanCalcBinaryNode(const pugi::xml_node& element, CNode* parent, std::uint64_t depth);

    bool SomethingToExecute() const override { return ExecutesUnconditionally() || Selected(); }
    QString GetDiagnosticString() const override { return CNode::GetDiagnosticString(); }
    bool IsSelectable() const override { return false; }
    bool DoDiagOnly() override { return true; }
    std::optional<bool> Calculate() override;
    QString Label() const { return Attribute("label"); }

    static bool And(bool left, bool right) { return left && right; }
    static bool Or(bool left, bool right) { return left || right; }
    static const std::map<QString, Operator> m_OperatorList;

private:
    Operator m_Operator;
};

class CBooleanCalcUnaryNode : public CBooleanBaseNode
{
public:
    using Operator = std::function<bool(bool)>;

    CBooleanCalcUnaryNode(const pugi::xml_node& element, CNode* parent, std::uint64_t depth);

    bool SomethingToExecute() const override { return ExecutesUnconditionally() || Selected(); }
    QString GetDiagnosticString() const override { return CNode::GetDiagnosticString(); }
    bool IsSelectable() const override { return false; }
    bool DoDiagOnly() override { return true; }
    std::optional<bool> Calculate() override;
    QString Label() const { return Attribute("label"); }

    static bool Not(bool value) { return !value; }
    static bool Default(bool value) { return value; }
    static const std::map<QString, Operator> m_OperatorList;

private:
    Operator m_Operator;
};

class CBooleanOperatorNode : public CBooleanBaseNode
{
public:
    using Operator = std::function<bool(std::uint64_t, std::uint64_t)>;

    CBooleanOperatorNode(const pugi::xml_node& element, CNode* parent, std::uint64_t depth);

    QString GetDiagnosticString() const override { return CNode::GetDiagnosticString(); }
    bool DoDiagOnly() override { return true; }
    std::optional<bool> Calculate() override;

    static bool Equals(std::uint64_t l, std::uint64_t r) { return l == r; }
    static bool NotEqual(std::uint64_t l, std::uint64_t r) { return l != r; }
    static bool GreaterThan(std::uint64_t l, std::uint64_t r) { return l > r; }
    static bool LessThan(std::uint64_t l, std::uint64_t r) { return l < r; }
    static bool GreaterThanOrEqual(std::uint64_t l, std::uint64_t r) { return l >= r; }
    static bool LessThanOrEqual(std::uint64_t l, std::uint64_t r) { return l <= r; }
    static const std::map<QString, Operator> m_OperatorList;

private:
    Operator m_Operator;
};
