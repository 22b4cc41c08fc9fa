#include "conformkit/input/UIUpdate.h"
#include "conformkit/input/UIUpdateImpl.h"

#include "conformkit/state/AppState.h"
#include "conformkit/log/Logger.h"
#include "conformkit/log/TestSuiteLog.h"
#include "groundwork/UserAbort.h"

std::unique_ptr<CUIUpdate> CUIUpdate::m_sTheUIUpdateObject;

CUIUpdate::CUIUpdate() : m_pImpl(std::make_unique<CUIUpdateImpl>()) {}

CUIUpdate::~CUIUpdate() = default;

bool CUIUpdate::AbortFunction() const { return m_pImpl->AbortFunction(); }

void CUIUpdate::AbortFunction(bool abort) { m_pImpl->AbortFunction(abort); }

std::wstring CUIUpdate::GetTestSuiteName() const { return m_pImpl->GetTestSuiteName(); }

void CUIUpdate::SetTestSuiteName(std::wstring const& name) { m_pImpl->SetTestSuiteName(name); }

bool CUIUpdate::DoSetName() const { return m_pImpl->DoSetName(); }

void CUIUpdate::DoSetName(bool set) { m_pImpl->DoSetName(set); }

void CUIUpdate::RefreshOutput(bool force) { emit m_pImpl->RefreshOutput(force); }

CUIUpdate* CUIUpdate::GetUIUpdate()
{
    if (!m_sTheUIUpdateObject)
        m_sTheUIUpdateObject.reset(new CUIUpdate());
    return m_sTheUIUpdateObject.get();
}

void CUIUpdate::FreeUIUpdate() { m_sTheUIUpdateObject.reset(); }

void CUIUpdate::DoUpdate(bool force) { GetUIUpdate()->m_pImpl->DoUpdate(force); }

void FlushOutput(bool force)
{
    CUIUpdate::GetUIUpdate();
    CUIUpdate::DoUpdate(force);
}

void UserAbortResetRefresh(bool force)
{
    CTestSuiteLog const* suite = CAppState::TestSuiteLog();
    if (ZelUserAbort::UserAbortSent() && (suite == nullptr || suite->RecordFailure().empty()))
        CAppState::Log()->Write(TEST_STATUS_ERROR, "User Abort received.");
    ZelUserAbort::UserAbortReset();
    FlushOutput(force);
}
