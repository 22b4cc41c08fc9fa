#pragma once
// The tree of the selected suite; a right-click opens the node's live results dialog.
#include <mutex>

#include <QMetaObject>
#include <QPointer>
#include <QTreeView>

class QDialog;

class TestSuiteTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit TestSuiteTreeView(QWidget* parent = nullptr);

    // Closes the open results dialog; true when one was open.
    bool CloseRuntimeInfo();
    QDialog* RuntimeInfo() const { return m_summariesPopup; }

public slots:
    void ShowRuntimeInfo(QPoint const& pt);

protected slots:
    void CloseSummariesPopup();

private:
    QDialog* m_summariesPopup = nullptr;
    QMetaObject::Connection m_acceptedConnection;
    QMetaObject::Connection m_rejectedConnection;

    static std::mutex m_sPopupLock;
    static std::mutex m_sPopupCloseLock;
};
