/*
 * Runs a body between the logger's start and stop, with both handlers falling through to the same
 * verdict.
 */
#include "fabrictests/core/FramedTest.h"

#include "fabrictests/core/VerboseNote.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/helper/USB4Helper.h"

#include <exception>

bool RunFramedTest(const char* title, const char* abortText, const std::function<void()>& body)
{
    CUSB4Helper* helper = Usb4Helper();
    helper->StartTest(title);
    LogVerboseOutputNote();
    try {
        body();
    } catch (TEST_STATUS status) {
        helper->PrintStdExceptionMessage(status | TEST_STATUS_ABORT, abortText, true);
    } catch (const std::exception& error) {
        helper->PrintStdExceptionMessage(error, true);
    }
    // Read after the handlers, so the verdict covers whatever status they and the body left in the
    // logger.
    ZelLogger& log = *CAppState::Log();
    return log.StopTest(log.TestStatus());
}
