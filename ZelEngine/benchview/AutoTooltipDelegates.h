#pragma once
// Item delegates that show a row's full text as a tooltip when the row is too narrow for it.
#include <QMap>
#include <QString>
#include <QStyledItemDelegate>

class TestSuiteState;

using TestSuiteMap = QMap<QString, TestSuiteState*>;

// On the suite tree.
class TestAutoTooltipDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit TestAutoTooltipDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

public slots:
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, QStyleOptionViewItem const& option,
                   QModelIndex const& index) override;
};

// On the suite list: the cut-off name in bold with the suite's own tooltip below it.
class TestSuiteAutoTooltipDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    TestSuiteAutoTooltipDelegate(TestSuiteMap* const* testSuites, QObject* parent = nullptr)
        : QStyledItemDelegate(parent), m_testSuites(testSuites)
    {
    }

    // The tooltip shown for a cut-off name with its suite tooltip (both escaped).
    static QString CutOffText(QString const& name, QString const& suiteTooltip);

public slots:
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, QStyleOptionViewItem const& option,
                   QModelIndex const& index) override;

private:
    TestSuiteMap* const* m_testSuites;
};

// Whether the item's rectangle is narrower than the delegate wants for it.
bool ItemCutOff(QStyledItemDelegate const& delegate, QAbstractItemView* view, QStyleOptionViewItem const& option,
                QModelIndex const& index);
