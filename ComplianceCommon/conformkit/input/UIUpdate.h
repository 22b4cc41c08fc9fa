#pragma once
// The user-interface update path: FlushOutput gets buffered output onto the screen and turns a
// pending user abort into a ZelUserAbort on the run thread. Its Qt object is in UIUpdateImpl.h,
// so that the callers of FlushOutput, a few hundred across the libraries, compile without Qt.
#include <memory>
#include <string>

class CUIUpdateImpl;

class CUIUpdate
{
public:
    static CUIUpdate* GetUIUpdate();
    static void FreeUIUpdate();
    static void DoUpdate(bool force);
    ~CUIUpdate();

    bool AbortFunction() const;
    void AbortFunction(bool abort);
    std::wstring GetTestSuiteName() const;
    void SetTestSuiteName(std::wstring const& name);
    bool DoSetName() const;
    void DoSetName(bool set);
    void RefreshOutput(bool force);
    CUIUpdateImpl* Impl() const { return m_pImpl.get(); }

private:
    CUIUpdate();

    std::unique_ptr<CUIUpdateImpl> m_pImpl;
    static std::unique_ptr<CUIUpdate> m_sTheUIUpdateObject;
};

// May throw ZelUserAbort on a thread other than the outputter's.
void FlushOutput(bool force);
void UserAbortResetRefresh(bool force);
