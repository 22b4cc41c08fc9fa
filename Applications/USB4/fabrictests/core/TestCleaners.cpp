#include "fabrictests/core/TestCleaners.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/UserAbort.h"

#include <exception>

namespace {

// Runs one guard's undo, reporting a failure under its text; nothing leaves.
template <typename Undo>
void RunUndo(const char* failureText, Undo&& undo) noexcept
{
    UserAbortPauseScope pause;
    try {
        ZelLogger* log = CAppState::Log();
        CUSB4Helper* helper = Usb4Helper();
        try {
            undo();
        } catch (TEST_STATUS status) {
            log->Error("%s", failureText);
            helper->PrintStdExceptionMessage(status | TEST_STATUS_ABORT, "Test aborted due to error.", true);
        } catch (const std::exception& e) {
            log->Error("%s", failureText);
            helper->PrintStdExceptionMessage(e, true);
        }
    } catch (...) {
        // A report that itself fails (no helper, no memory) ends here.
    }
}

} // namespace

CTestCleanerPlugProcessing::~CTestCleanerPlugProcessing()
{
    RunUndo("Unable to enable Hot Plug Processing at end of test.", [] {
        bool allowed = true;
        HALGetAllowPlugEventProcess(&allowed);
        if (!allowed)
            HALSetAllowPlugEventProcess(true);
        HALClearAndAckRxRing();
    });
}

CTestCleanerPathSingleHop::~CTestCleanerPathSingleHop()
{
    if (!m_active)
        return;
    RunUndo("Failed to teardown single hop Path at end of test.", [this] {
        HALDisableRing(RingID{RingID::TRANSMIT, m_txRing});
        HALDisableRing(RingID{RingID::RECEIVE, m_rxRing});
        ConnectionManager::tearDownPathSingleHop(m_route, m_adapter, m_hopId);
    });
}
