#pragma once
// The Qt object behind the user-interface update path (UIUpdate.h): its RefreshOutput signal is
// what the front ends' outputters connect their refresh to.
#include <atomic>
#include <string>

#include <QObject>

class CUIUpdateImpl : public QObject
{
    Q_OBJECT

public:
    CUIUpdateImpl();

    static CUIUpdateImpl* GetUIUpdateImpl();
    void UpdateUI(bool force);
    void DoUpdate(bool force);
    void FreeUIUpdate() {}

    bool AbortFunction() const { return m_AbortFunction; }
    void AbortFunction(bool abort) { m_AbortFunction = abort; }
    std::wstring GetTestSuiteName() const { return m_TestSuiteName; }
    void SetTestSuiteName(std::wstring const& name) { m_TestSuiteName = name; }
    bool DoSetName() const { return m_SetName; }
    void DoSetName(bool set) { m_SetName = set; }

signals:
    void RefreshOutput(bool force = false);

public slots:
    void RefreshDone();

private:
    std::atomic<bool> m_AbortFunction{false};
    std::wstring m_TestSuiteName;
    bool m_SetName = false;
};
