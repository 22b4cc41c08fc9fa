/*
 * Wraps a caller's steps between the logger's start and stop, giving them an analyzer and a
 * clean-up guard that live only inside the try block. Both handlers fall through to the one
 * StopTest, which turns the accumulated status into the verdict.
 */
#include "fabrictests/core/AnalyzerFrame.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabrictests/core/TestCleaners.h"
#include "fabrictests/core/VerboseNote.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabrictests/procedures/TestAnalyzer.h"
#include "fabricsvc/helper/USB4Helper.h"

#include <exception>

bool RunAnalyzerTest(const AnalyzerTestInfo& info,
                     const std::function<void(TestAnalyzer& analyzer, CTestCleanerAnalyzer& guard)>& steps)
{
    ZelLogger& log = *CAppState::Log();
    CUSB4Helper* helper = Usb4Helper();
    helper->StartTest(info.title);
    LogVerboseOutputNote();
    try {
        TestAnalyzer analyzer(ANALYZER_LECROY);
        // Declared after the analyzer so that it is destroyed first, while the pointer it was
        // given is still valid.
        CTestCleanerAnalyzer guard{&analyzer, info.stopAnalyzer, info.stopExerciser, info.shortName};
        testInit(0);
        steps(analyzer, guard);
    } catch (TEST_STATUS status) {
        helper->PrintStdExceptionMessage(status | TEST_STATUS_ABORT, info.statusThrownText, true);
    } catch (const std::exception& error) {
        helper->PrintStdExceptionMessage(error, true);
    }
    return log.StopTest(log.TestStatus());
}
