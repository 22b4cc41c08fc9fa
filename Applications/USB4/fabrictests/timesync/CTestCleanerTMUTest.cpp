#include "fabrictests/timesync/CTestCleanerTMUTest.h"

#include "internal/TimeSyncLog.h"

#include "fabrictests/timesync/TimeSync.h"
#include "groundwork/UserAbort.h"

#include <exception>

CTestCleanerTMUTest::~CTestCleanerTMUTest()
{
    const UserAbortPauseScope paused;
    try {
        TmuLog().Info("Cleaning up TMU Test...");
        m_timeSync->cleanUpTest(m_testName.get());
    } catch (TEST_STATUS status) {
        TmuLog().Error("Failed to cleanup TMU Test.");
        Usb4Helper()->PrintStdExceptionMessage(status | TEST_STATUS_ABORT, "Test aborted due to error.", true);
    } catch (const std::exception& error) {
        TmuLog().Error("Failed to cleanup TMU Test.");
        Usb4Helper()->PrintStdExceptionMessage(error, true);
    } catch (...) {
        TmuLog().Error("Failed to cleanup TMU Test.");
    }
}
