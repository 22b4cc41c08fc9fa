#pragma once
// The user-interface update path: FlushOutput gets buffered output onto the screen and turns a
// pending user abort into a ZelUserAbort on the run thread.
#include <atomic>
#include <memory>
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

class CUIUpdate
{
public:
    static CUIUpdate* GetUIUpdate();
    static void FreeUIUpdate();
    static void DoUpdate(bool force);

    bool AbortFunction() const { return m_pImpl->AbortFunction(); }
    void AbortFunction(bool abort) { m_pImpl->AbortFunction(abort); }
    std::wstring GetTestSuiteName() const { return m_pImpl->GetTestSuiteName(); }
    void SetTestSuiteName(std::wstring const& name) { m_pImpl->SetTestSuiteName(name); }
    bool DoSetName() const { return m_pImpl->DoSetName(); }
    void DoSetName(bool set) { m_pImpl->DoSetName(set); }
    void RefreshOutput(bool force) { emit m_pImpl->RefreshOutput(force); }
    CUIUpdateImpl* Impl() const { return m_pImpl.get(); }

private:
    CUIUpdate();

    std::unique_ptr<CUIUpdateImpl> m_pImpl;
    static std::unique_ptr<CUIUpdate> m_sTheUIUpdateObject;
};

// May throw ZelUserAbort on a thread other than the outputter's.
void FlushOutput(bool force);
void UserAbortResetRefresh(bool force);
