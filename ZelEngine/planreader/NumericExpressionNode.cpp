#include "planreader/NumericExpressionNode.h"

#include <exception>

#include "groundwork/DoThrow.h"
#include "internal/EngineText.h"
#include "internal/NodeLog.h"
#include "internal/OperatorTable.h"
#include "internal/TermCheck.h"
#include "conformkit/input/UIUpdate.h"

const std::map<QString, CNumericExpressionNode::Operation> CNumericExpressionNode::m_OperatorList{
    {"add", &CNumericExpressionNode::Add},      {"sub", &CNumericExpressionNode::Subtract},
    {"mul", &CNumericExpressionNode::Multiply}, {"div", &CNumericExpressionNode::Divide},
    {"mod", &CNumericExpressionNode::Modulus},
};

std::uint64_t CNumericExpressionNode::Add(std::uint64_t lhs, std::uint64_t rhs)
{
    std::uint64_t sum = 0;
    if (__builtin_add_overflow(lhs, rhs, &sum))
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "DADUVUVI Overflow (addition). (lhs = %llu, rhs = %llu)",
                                     static_cast<unsigned long long>(lhs), static_cast<unsigned long long>(rhs));
    return sum;
}

std::uint64_t CNumericExpressionNode::Subtract(std::uint64_t lhs, std::uint64_t rhs)
{
    if (rhs > lhs)
        DoThrow<ZelRunTimeException>(
            TEST_STATUS_ABORT,
            "DADUVUVI Underflow:  subtraction would result in a negative number. (lhs = %llu, rhs = %llu",
            static_cast<unsigned long long>(lhs), static_cast<unsigned long long>(rhs));
    return lhs - rhs;
}

std::uint64_t CNumericExpressionNode::Multiply(std::uint64_t lhs, std::uint64_t rhs)
{
    std::uint64_t product = 0;
    if (__builtin_mul_overflow(lhs, rhs, &product))
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "DADUVUVI Overflow (multiplication). (lhs = %llu, rhs = %llu)",
                                     static_cast<unsigned long long>(lhs), static_cast<unsigned long long>(rhs));
    return product;
}

std::uint64_t CNumericExpressionNode::Divide(std::uint64_t lhs, std::uint64_t rhs)
{
    if (rhs == 0)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "DADUVUVI Divide by zero");
    return lhs / rhs;
}

std::uint64_t CNumericExpressionNode::Modulus(std::uint64_t lhs, std::uint64_t rhs)
{
    if (rhs == 0)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "DADUVUVI Divide by zero: mod 0 is not defined.");
    return lhs % rhs;
}

CNumericExpressionNode::CNumericExpressionNode(const pugi::xml_node& element, CNode* parent, std::uint64_t depth)
    : CNumericBaseNode(element, parent, depth)
{
    m_Operation = LookUpOperator(m_OperatorList, Attribute("operator"), *this);
    RequireTerms<CNumericBaseNode>(*this, 0, "numeric");
}

std::optional<std::uint64_t> CNumericExpressionNode::Calculate()
{
    const CSafeString name = TypeName();
    const CSafeString operatorText = AttributeValue("operator");
    try {
        NodeLine("%s - Calculating %s (operator=\"%s\").", m_Indent, name, operatorText);
        const auto& terms = GetChildren();
        std::uint64_t value = 0;
        if (!terms.empty()) {
            const std::optional<std::uint64_t> first = static_cast<CNumericBaseNode*>(terms.front())->Calculate();
            if (!first) {
                AbortLine("Calculation failed on first element in expression failed.");
                return std::nullopt;
            }
            value = *first;
        }
        if (terms.size() < 2)
            DoThrow<CTestSuiteException>(TEST_STATUS_ABORT, "\n%s(%d): %s:\nAn %s must have at least two terms.",
                                         ENGINE_LOCATION("Calculate"), name);
        for (std::size_t i = 1; i < terms.size(); ++i) {
            const std::optional<std::uint64_t> term = static_cast<CNumericBaseNode*>(terms[i])->Calculate();
            if (!term)
                DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "NumericExpression: calculation failed.");
            value = m_Operation(value, *term);
        }
        m_Value = value;
        NodeLine("%s - %s (operator=\"%s\") completed: value=%llu (0x%llX).", m_Indent, name, operatorText,
                 static_cast<unsigned long long>(m_Value), static_cast<unsigned long long>(m_Value));
        FlushOutput(true);
        return m_Value;
    } catch (const std::exception& e) {
        AbortLine("Unexpected failure in numeric calculation: %s", e.what());
        return std::nullopt;
    }
}
