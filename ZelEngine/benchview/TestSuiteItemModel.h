#pragma once
// The item model of the selected suite's node tree: the suite root as the one top-level row,
// below each node its selectable children; one column with names, run-state colours and the
// check boxes that select tests in debug mode.
#include <memory>

#include <QAbstractItemModel>

class CNode;
class CTestSuiteNode;
class TestSuiteState;

class TestSuiteItemModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    TestSuiteItemModel(TestSuiteState* state, QObject* parent = nullptr);
    ~TestSuiteItemModel() override;

    void EmitSuiteSettings();
    CTestSuiteNode* RootNode() const { return m_rootNode.get(); }
    // Repaints every view of the model.
    void RefreshAll();

    QModelIndex index(int row, int column, QModelIndex const& parent = QModelIndex()) const override;
    QModelIndex parent(QModelIndex const& child) const override;
    int rowCount(QModelIndex const& parent = QModelIndex()) const override;
    int columnCount(QModelIndex const& parent = QModelIndex()) const override;
    QVariant data(QModelIndex const& index, int role = Qt::DisplayRole) const override;
    bool setData(QModelIndex const& index, QVariant const& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(QModelIndex const& index) const override;

    static CNode* NodeOf(QModelIndex const& index);

private:
    bool Parsed() const;
    CNode* ModelParent(CNode* node) const;
    int RowInModel(CNode* node) const;

    TestSuiteState* m_testSuiteState;
    // The model owns the tree it built; the suite state only points at it while the model lives.
    std::unique_ptr<CTestSuiteNode> m_rootNode;
};

// The text a node shows: its name or label, empty for an unknown kind.
QString NodeDisplayText(CNode& node);
