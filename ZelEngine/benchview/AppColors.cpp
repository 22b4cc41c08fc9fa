#include "benchview/AppColors.h"

#include <array>
#include <string_view>

#include "groundwork/DoThrow.h"
#include "planreader/FunctionNode.h"
#include "planreader/Node.h"
#include "groundwork/ZelException.h"

namespace {

struct Rgb {
    int r, g, b;
};

struct ColorRow {
    Rgb foreground, background, runningForeground, runningBackground;
};

using ColorTable = std::array<ColorRow, 4>;

// Counted tests: green when passed, red when failed, darker while a run goes on.
constexpr ColorTable TestRunStateColors{{
    {{0, 0, 0}, {255, 255, 191}, {95, 95, 95}, {255, 255, 191}},
    {{95, 95, 95}, {255, 255, 191}, {95, 95, 95}, {255, 255, 191}},
    {{31, 31, 31}, {0, 191, 0}, {31, 31, 31}, {0, 159, 0}},
    {{223, 223, 223}, {191, 0, 0}, {223, 223, 223}, {159, 0, 0}},
}};

// Every other kind turns light blue once run, whatever the result.
constexpr ColorTable DefaultRunStateColors{{
    {{95, 95, 95}, {255, 255, 191}, {95, 95, 95}, {255, 255, 191}},
    {{95, 95, 95}, {255, 255, 191}, {95, 95, 95}, {255, 255, 191}},
    {{63, 63, 63}, {127, 191, 207}, {63, 63, 63}, {127, 191, 207}},
    {{63, 63, 63}, {127, 191, 207}, {63, 63, 63}, {127, 191, 207}},
}};

struct KindColors {
    std::string_view kind;
    ColorTable const* table;
};

constexpr std::array<KindColors, 8> NodeTypeColors{{
    {"Function_Test", &TestRunStateColors},
    {"x:TestSuite", &DefaultRunStateColors},
    {"x:Group", &DefaultRunStateColors},
    {"Function_Action", &DefaultRunStateColors},
    {"x:BooleanPopup", &DefaultRunStateColors},
    {"x:InfoPopup", &DefaultRunStateColors},
    {"x:SetPopup", &DefaultRunStateColors},
    {"x:Set", &DefaultRunStateColors},
}};

QColor ToColor(Rgb rgb)
{
    return QColor(rgb.r, rgb.g, rgb.b);
}

// "x:Function" splits into tests and actions; throws when the node is no function node.
std::string ColorKind(CNode* node)
{
    std::string kind = node->TypeName().std_string();
    if (kind != "x:Function")
        return kind;
    auto* function = dynamic_cast<CFunctionNode*>(node);
    if (function == nullptr)
        DoThrow<ZelParseTreeException>(TEST_STATUS_ABORT, "\n%s(%d): %s:\nNode with type %s is not a CFunctionNode object.",
                                       "ZelEngine/benchview/AppColors", 162, "GetTreeViewColor", kind.c_str());
    return function->IsTest() ? "Function_Test" : "Function_Action";
}

} // namespace

int ColorKey(CNode const& node)
{
    int const state = static_cast<int>(node.RunState());
    if ((state == 2 || state == 3) && !node.NodePassed())
        return 3;
    return state;
}

QColor GetTreeViewColor(bool foreground, CNode* node)
{
    if (node == nullptr)
        return QColor();
    try {
        std::string const kind = ColorKind(node);
        int const key = ColorKey(*node);
        if (key < 0 || key > 3)
            return QColor();
        for (auto const& entry : NodeTypeColors) {
            if (entry.kind != kind)
                continue;
            ColorRow const& row = (*entry.table)[static_cast<std::size_t>(key)];
            bool const running = node->TestSuiteRunState() == RunStateExecuting;
            if (running)
                return ToColor(foreground ? row.runningForeground : row.runningBackground);
            return ToColor(foreground ? row.foreground : row.background);
        }
    } catch (ZelParseTreeException const&) {
    }
    return QColor();
}
