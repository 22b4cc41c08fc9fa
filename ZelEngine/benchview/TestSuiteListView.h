#pragma once
// The list of suites in the left column and the proxy that adds tooltips and greys out suites
// that cannot run.
#include <QIdentityProxyModel>
#include <QListView>
#include <QPointer>

#include "benchview/AutoTooltipDelegates.h"

class QStandardItemModel;

class TestSuiteListView : public QListView
{
    Q_OBJECT

public:
    explicit TestSuiteListView(QWidget* parent = nullptr);

    void SetTestSuites(TestSuiteMap* testSuites) { m_testSuites = testSuites; }

protected slots:
    void currentChanged(QModelIndex const& current, QModelIndex const& previous) override;

private:
    TestSuiteMap* m_testSuites = nullptr;
    // Replaced on every change of the current item; the old one is deleted, not leaked.
    QPointer<TestSuiteAutoTooltipDelegate> m_delegate;
};

class TestSuitesListProxy : public QIdentityProxyModel
{
    Q_OBJECT

public:
    TestSuitesListProxy(TestSuiteMap* const& testSuites, QObject* parent = nullptr)
        : QIdentityProxyModel(parent), m_testSuites(testSuites)
    {
    }

    QVariant data(QModelIndex const& index, int role = Qt::DisplayRole) const override;
    QStandardItemModel* SourceStandardModel() const;

    struct SuiteInfo {
        TestSuiteState* state;
        QString name;
    };
    SuiteInfo SuiteInfoForIndex(QModelIndex const& sourceIndex) const;

    // The tooltip of a row for the state found under its name (null: none).
    static QString Tooltip(TestSuiteState const* state, QString const& name);

private:
    TestSuiteMap* const& m_testSuites;
};
