#include "fabrictests/tbt3/Tbt3TestFrame.h"

#include "fabrictests/core/FramedTest.h"

bool RunTbt3Test(const char* title, const std::function<void()>& body)
{
    return RunFramedTest(title, "Test aborted due to error.", body);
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
