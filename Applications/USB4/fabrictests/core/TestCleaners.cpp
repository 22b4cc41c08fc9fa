/*
 * Destructors that undo what a test has set up, whether the test ends normally or an exception
 * unwinds it. The path, TMU and plug-processing guards hand their undo to RunUndo, which reports a
 * failure and lets nothing escape; the analyzer guard does the same through StopInstruments. Path
 * guards do nothing unless their active flag or path count is set. The undo lambdas run inside the
 * destructor, so the members they reach through this are still alive.
 */
#include "fabrictests/core/TestCleaners.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabrictests/procedures/HostInterfaceLoopback.h"
#include "fabrictests/procedures/TestAnalyzer.h"
#include "fabrictests/procedures/TMUModes.h"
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
    // Opened before the try, so user abort stays paused for the undo and for the report of its
    // failure.
    UserAbortPauseScope pause;
    try {
        ZelLogger* log = CAppState::Log();
        CUSB4Helper* helper = Usb4Helper();
        // A TEST_STATUS can be thrown as a bare value, so it needs a handler of its own beside
        // std::exception. Anything else falls to the outer handler without a log line; leaving
        // this noexcept function would end the program through std::terminate.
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

// The analyzer guard's stops under the trace name; a failure is logged, never passed on.
void StopInstruments(const CTestCleanerAnalyzer& guard, sv_wrapper traceName) noexcept
{
    try {
        ZelLogger* log = CAppState::Log();
        try {
            // The exerciser stops while the analyzer is still running, and the script engine is
            // released only after the trace is finished. The steps share one try, so the first
            // that throws skips the rest.
            if (guard.m_stopExerciser)
                guard.m_analyzer->stopExerciser(ANALYZER_PRIMARY);
            if (guard.m_stopAnalyzer) {
                guard.m_analyzer->stopAnalyzerAndInitTrace(traceName, true, ANALYZER_PRIMARY);
                guard.m_analyzer->releaseScriptEngine(ANALYZER_PRIMARY);
            }
        } catch (const std::exception& e) {
            log->Abort("Error while stopping analyzer or saving trace:  %s\n", e.what());
        } catch (TEST_STATUS) {
            log->Error("Error while stopping analyzer or saving trace.");
        }
    } catch (...) {
        // A report that itself fails ends here.
    }
}

constexpr const char* kLoopbackFailure = "Failed to teardown Host Interface Loopback Path at end of test.";

void LogLoopbackTearDown() { CAppState::Log()->Info("Tearing down Host Interface loopback path..."); }

} // namespace

CTestCleanerAnalyzer::~CTestCleanerAnalyzer()
{
    UserAbortPauseScope pause;
    StopInstruments(*this, m_testName);
    // The release belongs to the destructor alone and follows the stop; a guard that was not to
    // stop the analyzer does not release it either.
    if (!m_stopAnalyzer)
        return;
    try {
        m_analyzer->releaseAnalyzer();
    } catch (...) {
        // The release reports its own failures.
    }
}

// Ends the trace of one iteration under its own name but leaves the analyzer unreleased for the
// next. The stop flags stay as they are, so the destructor runs the same stops again under
// m_testName.
void CTestCleanerAnalyzer::cleanupBetweenTestIterations(sv_wrapper traceName) { StopInstruments(*this, traceName); }

CTestCleanerHostInterfacePathOneSided::~CTestCleanerHostInterfacePathOneSided()
{
    if (!m_active)
        return;
    RunUndo(kLoopbackFailure, [this] {
        LogLoopbackTearDown();
        tearDownHostInterfaceLoopBackPath(m_setupType, m_route, m_adapter, m_hostInterfaceAdapter, m_hopId, m_txRing,
                                          m_rxRing, CONFIGURE_RINGS);
    });
}

// Counterpart of the one-sided guard for a path between two routes: each end has its own route and
// adapter, while the HopID and the ring pair are common to both.
CTestCleanerHostInterfacePath::~CTestCleanerHostInterfacePath()
{
    if (!m_active)
        return;
    RunUndo(kLoopbackFailure, [this] {
        LogLoopbackTearDown();
        tearDownHostInterfaceLoopBackPath(m_setupType, m_route1, m_route2, m_adapter1, m_adapter2, m_hopId, m_txRing,
                                          m_rxRing, CONFIGURE_RINGS);
    });
}

// There is no active flag here: whatever the mode was before, the end of the guard's life sets it
// to Off.
CTestCleanerTMUMode::~CTestCleanerTMUMode()
{
    RunUndo("Failed to set TMU Mode to Off.", [this] {
        CAppState::Log()->Info("Setting TMU Mode to Off...");
        setTMUMode(m_setupType, m_upstreamRoute.get(), m_downstreamRoute.get(), TMU_MODE_OFF);
    });
}

CTestCleanerMultipleHostInterfacePaths::~CTestCleanerMultipleHostInterfacePaths()
{
    if (m_count == 0)
        return;
    RunUndo("Failed to teardown Host Interface Loopback Paths at end of test.", [this] {
        // The loop-back paths use HopIDs from 8 on, path k on rings k.
        constexpr std::uint16_t kFirstPathHopId = 8;
        // Rings count from 1 and HopIDs from 8, so path k uses HopID k + 7: path 1 has 8 and path
        // 3 has 10. The set-up must number its paths the same way. The whole loop is one undo, so
        // a throw ends it and is reported once.
        for (std::uint16_t k = 1; k <= m_count; ++k) {
            CAppState::Log()->Info("");
            CAppState::Log()->Info("Tearing down Host Interface loopback path on Ring %u...", unsigned(k));
            tearDownHostInterfaceLoopBackPath(m_setupType, m_rutRoute, m_partnerRoute, m_laneAdapter,
                                              m_hostInterfaceAdapter, static_cast<std::uint16_t>(k + kFirstPathHopId - 1),
                                              k, k, CONFIGURE_RINGS);
        }
    });
}

CTestCleanerPlugProcessing::~CTestCleanerPlugProcessing()
{
    RunUndo("Unable to enable Hot Plug Processing at end of test.", [] {
        bool allowed = true;
        // Asks first and switches processing on only when it is reported as off. The receive ring
        // is cleared in either case, once processing is allowed again.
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
        // Both rings are disabled before the path is removed, so neither is still in use when its
        // hop goes away.
        HALDisableRing(RingID{RingID::TRANSMIT, m_txRing});
        HALDisableRing(RingID{RingID::RECEIVE, m_rxRing});
        ConnectionManager::tearDownPathSingleHop(m_route, m_adapter, m_hopId);
    });
}
