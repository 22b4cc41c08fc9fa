#include "benchview/TestSuiteItemModel.h"

#include <algorithm>
#include <array>
#include <string_view>

#include <QBrush>

#include "benchview/AppColors.h"
#include "conformkit/state/AppState.h"
#include "groundwork/DoThrow.h"
#include "planreader/PromptNodes.h"
#include "planreader/TestSuiteNode.h"
#include "planreader/TestSuiteState.h"
#include "groundwork/ZelException.h"

namespace {

// Which attribute names a node of each kind; the suite and the set prompt have their own.
struct KindText {
    std::string_view kind;
    char const* attribute;
};

constexpr std::array<KindText, 5> kKindTexts{{
    {"x:Group", "name"},
    {"x:Function", "label"},
    {"x:BooleanPopup", "label"},
    {"x:InfoPopup", "label"},
    {"x:Set", "label"},
}};

} // namespace

QString NodeDisplayText(CNode& node)
{
    std::string const kind = node.TypeName().std_string();
    if (kind == "x:TestSuite") {
        auto* suite = dynamic_cast<CTestSuiteNode*>(&node);
        return suite != nullptr ? suite->Name() : QString();
    }
    if (kind == "x:SetPopup") {
        auto* prompt = dynamic_cast<CSetPopupNode*>(&node);
        return prompt != nullptr ? prompt->Label() : QString();
    }
    for (auto const& entry : kKindTexts)
        if (entry.kind == kind)
            return node.Attribute(entry.attribute);
    return QString();
}

TestSuiteItemModel::TestSuiteItemModel(TestSuiteState* state, QObject* parent)
    : QAbstractItemModel(parent), m_testSuiteState(state)
{
    if (state == nullptr)
        DoThrow<ZelException>(TEST_STATUS_ABORT, "Internal error: NULL test suite state");
    pugi::xml_node const root =
        state->m_Parsed && state->Document() != nullptr ? state->Document()->GetRootElement() : pugi::xml_node();
    m_rootNode = std::make_unique<CTestSuiteNode>(root);
    state->TestSuiteNode(m_rootNode.get());
}

TestSuiteItemModel::~TestSuiteItemModel()
{
    if (m_testSuiteState->TestSuiteNode() == m_rootNode.get())
        m_testSuiteState->TestSuiteNode(nullptr);
}

bool TestSuiteItemModel::Parsed() const
{
    return m_testSuiteState->m_Parsed;
}

CNode* TestSuiteItemModel::NodeOf(QModelIndex const& index)
{
    return index.isValid() ? static_cast<CNode*>(index.internalPointer()) : nullptr;
}

void TestSuiteItemModel::EmitSuiteSettings()
{
    if (Parsed())
        m_rootNode->EmitNodeSettings();
}

void TestSuiteItemModel::RefreshAll()
{
    emit dataChanged(QModelIndex(), QModelIndex(), {});
}

QModelIndex TestSuiteItemModel::index(int row, int column, QModelIndex const& parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    if (!parent.isValid())
        return createIndex(row, column, static_cast<CNode*>(m_rootNode.get()));
    CNode* node = NodeOf(parent);
    CNode* child = node != nullptr ? node->GetSelectableChild(row) : nullptr;
    return child != nullptr ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex TestSuiteItemModel::parent(QModelIndex const& child) const
{
    CNode* node = NodeOf(child);
    if (node == nullptr || node == m_rootNode.get())
        return QModelIndex();
    CNode* parentNode = ModelParent(node);
    if (parentNode == nullptr)
        return QModelIndex();
    return createIndex(RowInModel(parentNode), 0, parentNode);
}

CNode* TestSuiteItemModel::ModelParent(CNode* node) const
{
    // The tree shows selectable children only, so the shown parent may sit further up.
    for (CNode* candidate = node->Parent(); candidate != nullptr; candidate = candidate->Parent()) {
        auto const& children = candidate->GetSelectableChildren();
        if (std::find(children.begin(), children.end(), node) != children.end())
            return candidate;
    }
    return nullptr;
}

int TestSuiteItemModel::RowInModel(CNode* node) const
{
    if (node == m_rootNode.get())
        return 0;
    CNode* parentNode = ModelParent(node);
    if (parentNode == nullptr)
        return 0;
    auto const& siblings = parentNode->GetSelectableChildren();
    return static_cast<int>(std::find(siblings.begin(), siblings.end(), node) - siblings.begin());
}

int TestSuiteItemModel::rowCount(QModelIndex const& parent) const
{
    if (!parent.isValid())
        return 1;
    if (parent.column() > 0)
        return 0;
    CNode* node = NodeOf(parent);
    // An unparsed suite is one row with nothing below it, so rows and indexes agree.
    if (node == nullptr || !node->IsValid() || !Parsed())
        return 0;
    return static_cast<int>(node->SelectableChildCount());
}

int TestSuiteItemModel::columnCount(QModelIndex const&) const
{
    return 1;
}

QVariant TestSuiteItemModel::data(QModelIndex const& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    CNode* node = NodeOf(index);
    if (node == nullptr)
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("<Test Suite uninitialized>")) : QVariant();
    if (!node->IsValid())
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("<Malformed Test Suite>")) : QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return NodeDisplayText(*node);
    case Qt::BackgroundRole:
        return QBrush(GetTreeViewColor(false, node));
    case Qt::ForegroundRole:
        return QBrush(GetTreeViewColor(true, node));
    case Qt::CheckStateRole:
        if (index.column() == 0)
            return node->Selected() ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant TestSuiteItemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section != 0 || orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    return m_rootNode->IsValid() ? m_rootNode->Name() : QStringLiteral("<Invalid Test Suite>");
}

Qt::ItemFlags TestSuiteItemModel::flags(QModelIndex const& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = QAbstractItemModel::flags(index);
    bool const editable = CAppState::TestSuiteMode() != TestSuiteModeNormal && m_testSuiteState->m_Runnable &&
                          !CAppState::TestSuiteExecuting();
    flags.setFlag(Qt::ItemIsEnabled, editable);
    if (index.column() == 0)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

bool TestSuiteItemModel::setData(QModelIndex const& index, QVariant const& value, int role)
{
    if (index.column() != 0 || (role != Qt::EditRole && role != Qt::CheckStateRole))
        return QAbstractItemModel::setData(index, value, role);
    if (role == Qt::EditRole || !Parsed())
        return false;
    CNode* node = NodeOf(index);
    if (node == nullptr)
        return false;
    node->SetSelected(value.toInt() == Qt::Checked, 0);
    RefreshAll();
    return true;
}
