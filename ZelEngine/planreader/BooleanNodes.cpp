#include "planreader/BooleanNodes.h"

#include <exception>

#include "groundwork/DoThrow.h"
#include "internal/EngineText.h"
#include "groundwork/FormattedString.h"
#include "internal/NodeLog.h"
#include "planreader/NumericBaseNode.h"
#include "internal/OperatorTable.h"
#include "internal/TermCheck.h"
#include "conformkit/input/UIUpdate.h"

const std::map<QString, CBooleanCalcBinaryNode::Operator> CBooleanCalcBinaryNode::m_OperatorList{
    {"x:And", &CBooleanCalcBinaryNode::And},
    {"x:Or", &CBooleanCalcBinaryNode::Or},
};

const std::map<QString, CBooleanCalcUnaryNode::Operator> CBooleanCalcUnaryNode::m_OperatorList{
    {"x:Not", &CBooleanCalcUnaryNode::Not},
};

const std::map<QString, CBooleanOperatorNode::Operator> CBooleanOperatorNode::m_OperatorList{
    {"eq", &CBooleanOperatorNode::Equals},
    {"ne", &CBooleanOperatorNode::NotEqual},
    {"gt", &CBooleanOperatorNode::GreaterThan},
    {"lt", &CBooleanOperatorNode::LessThan},
    {"gte", &CBooleanOperatorNode::GreaterThanOrEqual},
    {"lte", &CBooleanOperatorNode::LessThanOrEqual},
};

namespace
{

const char* TruthText(bool value)
{
    return value ? "TRUE" : "FALSE";
}

} // namespace

CBooleanBaseNode::CBooleanBaseNode(const pugi::xml_node& element, CNode* parent, std::uint64_t depth)
    : CNode(element, parent, depth, nullptr)
{
}

CBooleanCalcBinaryNode::CBooleanCalcBinaryNode(const pugi::xml_node& element, CNode* parent, std::uint64_t depth)
    : CBooleanBaseNode(element, parent, depth)
{
    m_Operator = LookUpOperator(m_OperatorList, QString::fromUtf8(element.name()), *this);
    RequireTerms<CBooleanBaseNode>(*this, 0, "boolean");
}

std::optional<bool> CBooleanCalcBinaryNode::Calculate()
{
    const CSafeString name = TypeName();
    const CSafeString operatorText = AttributeValue("operator");
    const CFormattedString suffix(" (\"%s\")", operatorText);
    NodeLine("%s - Calculating %s%s.", m_Indent, name, suffix);
    try {
        const auto& terms = GetChildren();
        if (!terms.empty()) {
            const std::optional<bool> first = static_cast<CBooleanBaseNode*>(terms.front())->Calculate();
            if (!first)
                return std::nullopt;
            if (terms.size() > 1) {
                bool value = *first;
                for (std::size_t i = 1; i < terms.size(); ++i) {
                    const std::optional<bool> term = static_cast<CBooleanBaseNode*>(terms[i])->Calculate();
                    if (!term)
                        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "%s: calculation failed.", name);
                    value = m_Operator(value, *term);
                }
                m_Value = value;
                NodeLine("%s - %s (operator=\"%s\") value=%u.", m_Indent, name, operatorText,
                         static_cast<unsigned>(m_Value));
                FlushOutput(true);
                return m_Value;
            }
        }
        DoThrow<CTestSuiteException>(TEST_STATUS_ABORT, "\n%s(%d): %s:\nAn %s must have at least two terms.",
                                     ENGINE_LOCATION("Calculate"), name);
    } catch (const std::exception& e) {
        AbortLine("%s: Calculation failed: %s.", name, e.what());
        return std::nullopt;
    }
}

CBooleanCalcUnaryNode::CBooleanCalcUnaryNode(const pugi::xml_node& element, CNode* parent, std::uint64_t depth)
    : CBooleanBaseNode(element, parent, depth)
{
    const auto found = m_OperatorList.find(QString::fromUtf8(element.name()));
    m_Operator = found != m_OperatorList.end() ? found->second : Operator(&CBooleanCalcUnaryNode::Default);
    RequireTerms<CBooleanBaseNode>(*this, 1, "boolean");
}

std::optional<bool> CBooleanCalcUnaryNode::Calculate()
{
    const CSafeString name = TypeName();
    NodeLine("%s - Calculating %s.", m_Indent, name);
    std::optional<bool> result = static_cast<CBooleanBaseNode*>(GetChildren().front())->Calculate();
    if (result) {
        result = m_Operator(*result);
        m_Value = *result;
        NodeLine("%s - %s: value=%s.", m_Indent, name, TruthText(*result));
    } else {
        AbortLine("%s: calculation failed.", name);
    }
    FlushOutput(true);
    return result;
}

CBooleanOperatorNode::CBooleanOperatorNode(const pugi::xml_node& element, CNode* parent, std::uint64_t depth)
    : CBooleanBaseNode(element, parent, depth)
{
    m_Operator = LookUpOperator(m_OperatorList, Attribute("operator"), *this);
    RequireTerms<CNumericBaseNode>(*this, 2, "numeric");
}

std::optional<bool> CBooleanOperatorNode::Calculate()
{
    const CSafeString name = TypeName();
    const CSafeString operatorText = AttributeValue("operator");
    auto* left = static_cast<CNumericBaseNode*>(GetChildren()[0]);
    auto* right = static_cast<CNumericBaseNode*>(GetChildren()[1]);
    try {
        const std::optional<std::uint64_t> lhs = left->Calculate();
        const std::optional<std::uint64_t> rhs = right->Calculate();
        if (!lhs || !rhs) {
            AbortLine("%s: couldn't get comparisons.", name);
            FlushOutput(true);
            return std::nullopt;
        }
        m_Value = m_Operator(*lhs, *rhs);
        NodeLine("%s - %s (operator: %s): lhs=%llu, rhs=%llu, result = %s", m_Indent, name, operatorText,
                 static_cast<unsigned long long>(*lhs), static_cast<unsigned long long>(*rhs), TruthText(m_Value));
        FlushOutput(true);
        FlushOutput(true);
        return m_Value;
    } catch (const std::exception& e) {
        AbortLine("%s: unexpected failure: %s", name, e.what());
        return std::nullopt;
    }
}
