/*
 * Runs the fixture's finishTest from a destructor: the inner try reports a thrown status or
 * standard exception, and the outer one swallows everything else, including what the reporting
 * itself throws.
 */
#include "fabrictests/dptunnelling/CTestCleanerDPPath.h"

#include "fabrictests/dptunnelling/DPLog.h"
#include "fabrictests/dptunnelling/DPTunneling.h"
#include "groundwork/UserAbort.h"

#include <exception>

CTestCleanerDPPath::~CTestCleanerDPPath()
{
    // The pause state found on entry is kept, so a pause that was already in force is not ended
    // here.
    const bool paused = ZelUserAbort::IsPaused();
    ZelUserAbort::UserAbortPause();
    try {
        try {
            DPLog().Info("Cleaning up DP Tunneling Test...");
            m_fixture->finishTest(m_name);
        } catch (TEST_STATUS status) {
            DPLog().Error("Failed to cleanup DP Tunneling Test.");
            Usb4Helper()->PrintStdExceptionMessage(status | TEST_STATUS_ABORT, "Test aborted due to error.", true);
        } catch (const std::exception& error) {
            DPLog().Error("Failed to cleanup DP Tunneling Test.");
            Usb4Helper()->PrintStdExceptionMessage(error, true);
        }
    } catch (...) {
        // A destructor lets nothing out; what went wrong has been reported where it could be.
    }
    if (!paused)
        ZelUserAbort::UserAbortResume();
}
