#include "benchview/TestSuiteTreeView.h"

#include <type_traits>

#include <QDialog>
#include <QGuiApplication>

#include "benchview/AutoTooltipDelegates.h"
#include "planreader/Node.h"
#include "benchview/TestSuiteItemModel.h"
#include "benchview/RuntimeInfoDialog.h"


std::mutex TestSuiteTreeView::m_sPopupLock;
std::mutex TestSuiteTreeView::m_sPopupCloseLock;

TestSuiteTreeView::TestSuiteTreeView(QWidget* parent) : QTreeView(parent)
{
    setItemDelegate(new TestAutoTooltipDelegate(this));
    setContextMenuPolicy(Qt::CustomContextMenu);
    setFont(QGuiApplication::font());
    connect(this, &QWidget::customContextMenuRequested, this, &TestSuiteTreeView::ShowRuntimeInfo);
}

void TestSuiteTreeView::ShowRuntimeInfo(QPoint const& pt)
{
    QModelIndex const index = indexAt(pt);
    if (!index.isValid())
        return;
    std::lock_guard lock(m_sPopupLock);
    if (m_summariesPopup != nullptr)
        m_summariesPopup->close();
    CNode* node = TestSuiteItemModel::NodeOf(index);
    if (node == nullptr)
        return;
    std::string const kind = node->TypeName().std_string();
    bool const named = kind == "x:TestSuite" || kind == "x:Group";
    bool const showTests = named || node->AttributeValue("type").std_string() == "PassFailTest";
    std::string const title = kind.size() > 2 ? kind.substr(2) : std::string();
    CSafeString const label = node->AttributeValue(named ? "name" : "label");
    m_summariesPopup = MakeRuntimeInfoDialog(sv_wrapper(title), label,
                                             node->Results(), showTests, this);
    m_acceptedConnection =
        connect(m_summariesPopup, &QDialog::accepted, this, &TestSuiteTreeView::CloseSummariesPopup);
    m_rejectedConnection =
        connect(m_summariesPopup, &QDialog::rejected, this, &TestSuiteTreeView::CloseSummariesPopup);
    m_summariesPopup->show();
}

void TestSuiteTreeView::CloseSummariesPopup()
{
    std::lock_guard lock(m_sPopupCloseLock);
    if (m_summariesPopup == nullptr)
        return;
    disconnect(m_acceptedConnection);
    disconnect(m_rejectedConnection);
    m_summariesPopup->deleteLater();
    m_summariesPopup = nullptr;
}

bool TestSuiteTreeView::CloseRuntimeInfo()
{
    std::lock_guard lock(m_sPopupLock);
    bool const open = m_summariesPopup != nullptr;
    if (open)
        m_summariesPopup->close();
    // A dialog that ignores close still goes away.
    CloseSummariesPopup();
    return open;
}
