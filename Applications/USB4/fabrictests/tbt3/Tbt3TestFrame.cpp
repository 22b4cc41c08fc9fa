#include "fabrictests/tbt3/Tbt3TestFrame.h"

#include "fabrictests/core/VerboseNote.h"

#include <exception>

bool RunTbt3Test(const char* title, const std::function<void()>& body)
{
    CUSB4Helper* helper = Usb4Helper();
    helper->StartTest(title);
    LogVerboseOutputNote();
    try {
        body();
    } catch (TEST_STATUS status) {
        helper->PrintStdExceptionMessage(status | TEST_STATUS_ABORT, "Test aborted due to error.", true);
    } catch (const std::exception& error) {
        helper->PrintStdExceptionMessage(error, true);
    }
    ZelLogger& log = *CAppState::Log();
    return log.StopTest(log.TestStatus());
}

void LogTbt3PartHeading(const char* heading)
{
    ZelLogger& log = *CAppState::Log();
    log.Info("");
    log.Info("==============================================");
    log.Info("%s", heading);
    log.Info("==============================================");
    log.Info("");
}
