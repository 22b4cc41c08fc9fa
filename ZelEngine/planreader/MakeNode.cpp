#include "planreader/MakeNode.h"

#include <array>
#include <string_view>

#include "planreader/BooleanNodes.h"
#include "planreader/BoolPopupNode.h"
#include "planreader/FunctionNode.h"
#include "planreader/GroupNode.h"
#include "planreader/GroupRecursiveNode.h"
#include "planreader/NumericExpressionNode.h"
#include "planreader/NumericValueNode.h"
#include "planreader/PromptNodes.h"
#include "planreader/SetNode.h"

namespace
{

using MakeFn = std::unique_ptr<CNode> (*)(const pugi::xml_node&, CNode*, std::uint64_t);

template <typename T>
std::unique_ptr<CNode> Make(const pugi::xml_node& element, CNode* parent, std::uint64_t depth)
{
    if constexpr (std::is_constructible_v<T, const pugi::xml_node&, std::uint64_t, CNode*>)
        return std::make_unique<T>(element, depth, parent);
    else
        return std::make_unique<T>(element, parent, depth);
}

struct SNodeKind {
    std::string_view name;
    MakeFn make;
};

constexpr std::array<SNodeKind, 17> kNodeKinds{{
    {"x:Or", &Make<CBooleanCalcBinaryNode>},
    {"x:And", &Make<CBooleanCalcBinaryNode>},
    {"x:Not", &Make<CBooleanCalcUnaryNode>},
    {"x:Condition", &Make<CBooleanCalcUnaryNode>},
    {"x:LoopTerminate", &Make<CBooleanCalcUnaryNode>},
    {"x:Comparison", &Make<CBooleanOperatorNode>},
    {"x:Function", &Make<CFunctionNode>},
    {"x:BooleanPopup", &Make<CBoolPopupNode>},
    {"x:InitGroup", &Make<CGroupNode>},
    {"x:ExitGroup", &Make<CGroupNode>},
    {"x:Group", &Make<CGroupRecursiveNode>},
    {"x:Expression", &Make<CNumericExpressionNode>},
    {"x:Value", &Make<CNumericValueNode>},
    {"x:NextIteration", &Make<CNumericCalcNode>},
    {"x:Set", &Make<CSetNode>},
    {"x:InfoPopup", &Make<CInfoPopupNode>},
    {"x:SetPopup", &Make<CSetPopupNode>},
}};

const SNodeKind* FindKind(std::string_view name)
{
    for (const SNodeKind& kind : kNodeKinds)
        if (kind.name == name)
            return &kind;
    return nullptr;
}

} // namespace

std::unique_ptr<CNode> MakeNode(const pugi::xml_node& element, CNode* parent, std::uint64_t depth)
{
    const SNodeKind* kind = element ? FindKind(element.name()) : nullptr;
    return kind != nullptr ? kind->make(element, parent, depth + 1) : nullptr;
}

bool MakesNode(std::string_view elementName)
{
    return FindKind(elementName) != nullptr;
}
