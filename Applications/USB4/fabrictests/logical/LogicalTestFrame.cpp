#include "fabrictests/logical/LogicalTestFrame.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabrictests/core/VerboseNote.h"
#include "fabrictests/setup/SetupTypes.h"
#include "fabricsvc/helper/USB4Helper.h"

#include <exception>

LogicalTest::LogicalTest(LogicalLayer& fixture, CTestCleanerAnalyzer& guard, SETUP_TYPE type,
                         std::optional<bool>& stopped)
    : fixture(fixture), guard(guard), type(type), m_stopped(stopped)
{
}

void LogicalTest::stop()
{
    ZelLogger& log = Log();
    m_stopped = log.StopTest(log.TestStatus());
}

bool RunLogicalTest(const LogicalTestInfo& info, CVendorInfoFile* vif, std::uint64_t componentWord,
                    std::uint64_t setupWord, const std::function<void(LogicalTest&)>& steps)
{
    CUSB4Helper* helper = Usb4Helper();
    helper->StartTest(info.title);
    LogVerboseOutputNote();
    if (info.analyzerPortsNote)
        LogAnalyzerPortsNote();
    const auto type = static_cast<SETUP_TYPE>(static_cast<std::uint32_t>(setupWord));
    std::optional<bool> stopped;
    try {
        LogicalLayer fixture(type, vif, static_cast<std::uint8_t>(componentWord));
        if (info.initAnalyzerFirst)
            fixture.initAnalyzer(GetAnalyzerUsageType(type));
        CTestCleanerAnalyzer guard{&fixture.m_testAnalyzer, info.stopAnalyzer, info.stopExerciser, info.shortName};
        LogicalTest test(fixture, guard, type, stopped);
        steps(test);
    } catch (TEST_STATUS thrown) {
        helper->PrintStdExceptionMessage(thrown | TEST_STATUS_ABORT, "Test aborted due to error.", true);
    } catch (const std::exception& error) {
        if (info.exceptionFails)
            helper->PrintStdExceptionMessage(error, TEST_STATUS_FAIL, true);
        else
            helper->PrintStdExceptionMessage(error, true);
    }
    if (stopped)
        return *stopped;
    ZelLogger& log = Log();
    return log.StopTest(log.TestStatus());
}
