#include "benchview/TestSuiteListView.h"

#include <QBrush>
#include <QGuiApplication>
#include <QStandardItemModel>

#include "groundwork/FormattedString.h"
#include "groundwork/QtText.h"
#include "planreader/TestSuiteState.h"

TestSuiteListView::TestSuiteListView(QWidget* parent) : QListView(parent)
{
    setFont(QGuiApplication::font());
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void TestSuiteListView::currentChanged(QModelIndex const& current, QModelIndex const& previous)
{
    auto* previousDelegate = m_delegate.data();
    m_delegate = new TestSuiteAutoTooltipDelegate(&m_testSuites, this);
    setItemDelegate(m_delegate);
    delete previousDelegate;
    if (selectionModel() != nullptr && current.isValid())
        selectionModel()->select(current, QItemSelectionModel::SelectCurrent);
    QListView::currentChanged(current, previous);
}

QStandardItemModel* TestSuitesListProxy::SourceStandardModel() const
{
    return qobject_cast<QStandardItemModel*>(sourceModel());
}

TestSuitesListProxy::SuiteInfo TestSuitesListProxy::SuiteInfoForIndex(QModelIndex const& sourceIndex) const
{
    QString const name = sourceIndex.model() != nullptr ? sourceIndex.data(Qt::DisplayRole).toString() : QString();
    if (name.isEmpty())
        return {nullptr, QStringLiteral("<no name provided>")};
    TestSuiteState* state = m_testSuites != nullptr ? m_testSuites->value(name, nullptr) : nullptr;
    return {state, name};
}

QString TestSuitesListProxy::Tooltip(TestSuiteState const* state, QString const& name)
{
    if (state == nullptr || !state->m_Initialized)
        return QStringLiteral("Loading...");
    if (state->m_Parsed && state->Document() != nullptr) {
        QString text = state->Document()->ToolTip();
        if (text.isEmpty())
            text = name;
        if (!state->m_Runnable)
            text += QStringLiteral("\n\nThis test suite cannot be run under the current filter setting.");
        return text;
    }
    return QString::fromUtf8(CFormattedString("Couldn't load test suite '%s'", ToSafeString(name)).Text());
}

QVariant TestSuitesListProxy::data(QModelIndex const& index, int role) const
{
    QModelIndex const source = mapToSource(index);
    SuiteInfo const info = SuiteInfoForIndex(source);
    QVariant answer;
    switch (role) {
    case Qt::DisplayRole:
        if (info.state != nullptr)
            answer = info.name;
        break;
    case Qt::ToolTipRole:
        answer = Tooltip(info.state, info.name);
        break;
    case Qt::ForegroundRole:
        if (info.state == nullptr || !info.state->m_Parsed || !info.state->m_Runnable)
            answer = QBrush(Qt::gray);
        break;
    default:
        break;
    }
    return answer.isValid() ? answer : QIdentityProxyModel::data(index, role);
}
