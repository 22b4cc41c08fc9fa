#include "planreader/NumericBaseNode.h"

#include "internal/NodeLog.h"
#include "internal/TermCheck.h"

CNumericBaseNode::CNumericBaseNode(const pugi::xml_node& element, CNode* parent, std::uint64_t depth)
    : CNode(element, parent, depth, nullptr)
{
}

bool CNumericBaseNode::DoExecute(bool)
{
    const std::optional<std::uint64_t> value = Calculate();
    if (value)
        m_Value = *value;
    return value.has_value();
}

CNumericCalcNode::CNumericCalcNode(const pugi::xml_node& element, CNode* parent, std::uint64_t depth)
    : CNumericBaseNode(element, parent, depth)
{
    RequireTerms<CNumericBaseNode>(*this, 1, "numeric");
}

std::optional<std::uint64_t> CNumericCalcNode::Calculate()
{
    return static_cast<CNumericBaseNode*>(GetChildren().front())->Calculate();
}

bool CNumericCalcNode::DoExecute(bool)
{
    const std::optional<std::uint64_t> value = Calculate();
    if (value) {
        m_Value = *value;
        NodeLine("%s - %s: Returning %llu (%llX)", m_Indent, TypeName(), static_cast<unsigned long long>(m_Value),
                 static_cast<unsigned long long>(m_Value));
    } else {
        AbortLine("Calculation failed. Value not set.");
    }
    return value.has_value();
}
