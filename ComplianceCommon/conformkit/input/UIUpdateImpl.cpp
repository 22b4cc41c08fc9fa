#include "conformkit/input/UIUpdateImpl.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/state/AppState.h"
#include "conformkit/log/Logger.h"
#include "conformkit/log/TestLog.h"
#include "conformkit/log/TestSuiteLog.h"
#include "groundwork/QtSignaler.h"
#include "conformkit/log/TextOutputter.h"
#include "groundwork/UserAbort.h"

namespace {

// Throws the requested abort on the run thread (once); the report then says that the run, and
// the test it interrupted, were aborted. One the run's record asked for is the test computer's:
// the running test is aborted for it.
void SendAbort()
{
    try {
        ZelUserAbort::Send();
    } catch (ZelUserAbort const&) {
        if (CTestSuiteLog* suite = CAppState::TestSuiteLog()) {
            CTestLog* test = CAppState::CurrentTestLog();
            if (!suite->RecordFailure().empty()) {
                suite->SayRecordFailure();
                if (test != nullptr)
                    test->TestStatus(test->TestStatus() | TEST_STATUS_ABORT);
            } else {
                suite->MarkAbortedByUser();
                if (test != nullptr)
                    test->MarkInterruptedByUser();
            }
        }
        throw;
    }
}

} // namespace

CUIUpdateImpl::CUIUpdateImpl() : QObject(nullptr) {}

CUIUpdateImpl* CUIUpdateImpl::GetUIUpdateImpl() { return CUIUpdate::GetUIUpdate()->Impl(); }

void CUIUpdateImpl::RefreshDone()
{
    // A slot must not throw: without a state there is nobody waiting for the refresh.
    if (!CAppState::AppStateSet())
        return;
    if (CQtSignaler* signaler = CAppState::QtSignaler())
        signaler->SetRefreshCompleted();
}

void CUIUpdateImpl::DoUpdate(bool force)
{
    TextOutputter* outputter = CAppState::Outputter();
    if (outputter->InMainThread()) {
        outputter->WriteBufferedText(false);
        return;
    }
    UpdateUI(force);
}

void CUIUpdateImpl::UpdateUI(bool force)
{
    if (!CAppState::AppStateSet())
        return;
    TextOutputter* outputter = CAppState::Outputter();
    if (!outputter->CanShowOutput())
        return;
    bool requested = ZelUserAbort::UserAbortRequested();
    if (CAppState::LogEnabled())
        CAppState::Log()->SendUpdate(force || requested, *outputter);
    if (ZelUserAbort::UserAbortRequested())
        SendAbort();
}
