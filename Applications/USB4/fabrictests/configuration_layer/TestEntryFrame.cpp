/*
 * Runs a test's steps inside a fixed sequence: start in the logger, set-up of analyzer or
 * exerciser, the steps, clean-up, then the verdict. The exported tests enter through
 * RunAnalyzerTest, which decodes the engine's words and passes on to RunAnalyzerFrame, or through
 * RunExerciserFrame. Both build their objects inside a try block, so clean-up objects are
 * destroyed before a handler writes its line and before the closing StopTest. The frame object
 * carries the shared state to the steps, and its stopped and result fields carry an early verdict
 * back.
 */
#include "fabrictests/configuration_layer/TestEntryFrame.h"

#include "fabrictests/configuration_layer/ConfigurationChecks.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/LogFormats.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabrictests/core/TestCleaners.h"
#include "fabrictests/core/Tests.h"
#include "fabrictests/procedures/ConfigureExerciser.h"
#include "fabrictests/procedures/TestAnalyzer.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

#include <algorithm>
#include <exception>
#include <optional>

namespace entryframe {

constexpr ZelColor kBlack{0, 0, 0, 255};
constexpr std::uint16_t kBold = 700;
constexpr const char* kBannerRule = "==============================================";

// Shown only at verbose output, which certification runs turn off.
void VerboseNotice()
{
    ConfigLog().Write(TEST_STATUS_PASS, Verbose,
                     "Verbose application output is turned on.  Change back to normal output for certification testing.\n ");
    FlushOutput(true);
}

} // namespace entryframe

const CFormatInfo& PartHeadingFormat()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid for callers that hold it.
    static const CFormatInfo format = MakeFormat({entryframe::kBlack, kWhite, entryframe::kBold, false, false, false});
    return format;
}

void LogBanner(const char* text)
{
    ZelLogger& log = ConfigLog();
    log.Info("");
    log.Info(entryframe::kBannerRule);
    log.Info(text);
    log.Info(entryframe::kBannerRule);
    log.Info("");
    FlushOutput(true);
}

// ANALYZER_NONE gives {false, false}, ANALYZER_EXERCISER gives {true, true}, and
// ANALYZER_BETWEEN_UNITS gives {true, false}.
AnalyzerGuardFlags GuardFlagsFor(AnalyzerUsageType usage)
{
    return {usage != ANALYZER_NONE, usage == ANALYZER_EXERCISER};
}

// The frame owns nothing: it keeps references to the analyzer and guard and the bare testNumber
// pointer, so all three must outlive it.
AnalyzerFrame::AnalyzerFrame(TestAnalyzer& testAnalyzer, CTestCleanerAnalyzer& cleaner, SETUP_TYPE type,
                             AnalyzerUsageType analyzerUsage, const char* testNumber)
    : analyzer(testAnalyzer), guard(cleaner), setupType(type), usage(analyzerUsage), number(testNumber)
{
}

void AnalyzerFrame::startAnalyzer(const CSafeString& recordingOptions, bool announce)
{
    // For other usages this does nothing, so steps may call it unconditionally. stopAnalyzer
    // applies the same condition, which keeps the two calls paired.
    if (usage != ANALYZER_BETWEEN_UNITS)
        return;
    if (announce) {
        ConfigLog().Info("");
        ConfigLog().Info("Starting Analyzer.");
        FlushOutput(true);
    }
    if (!analyzer.initializeAnalyzer(ANALYZER_BETWEEN_UNITS, REPORT_ANALYZER_FAILURE))
        ConfigLog().Abort("Analyzer required for this test.  Not all test steps can be completed.");
    analyzer.startAnalyzer(recordingOptions, [] { HALClearAndAckRxRing(); }, ANALYZER_PRIMARY);
}

// Unlike startAnalyzer, this does not look at the frame's own usage. The caller decides whether to
// call it and which usage to initialise with.
void AnalyzerFrame::prepareSnapshot(AnalyzerUsageType initUsage)
{
    if (!analyzer.initializeAnalyzer(initUsage, REPORT_ANALYZER_FAILURE))
        ConfigLog().Abort("Analyzer required for this test.  Not all test steps can be completed.");
    analyzer.applyRecordingOptions(AnalyzersManager::RECORDING_FILE_SNAPSHOT, [] { HALClearAndAckRxRing(); },
                                   ANALYZER_PRIMARY);
}

void AnalyzerFrame::stopAnalyzer()
{
    if (usage == ANALYZER_BETWEEN_UNITS)
        analyzer.stopAnalyzerAndRunBackgroundCheck(setupType, number, true, ANALYZER_PRIMARY);
}

bool AnalyzerFrame::primaryAnalyzerInUse() const
{
    // Both conditions are needed: a connected unit still counts as not in use when
    // m_notUsingAnalyzer is set.
    return analyzer.m_analyzersManager.isAnalyzerConnected(analyzer.m_analyzerType, ANALYZER_PRIMARY) &&
           !analyzer.m_notUsingAnalyzer;
}

// This does not leave the steps by itself, so they must return after calling it. The verdict is
// taken here, while the guard still exists, and the stopped flag keeps RunAnalyzerFrame from
// calling StopTest a second time.
void AnalyzerFrame::stopNow()
{
    FlushOutput(true);
    result = Usb4Helper()->StopTest() != 0;
    stopped = true;
}

bool RunAnalyzerFrame(const AnalyzerTestEntry& entry, SETUP_TYPE setupType, AnalyzerUsageType usage,
                      AnalyzerGuardFlags flags, const std::function<void(AnalyzerFrame&)>& steps)
{
    CUSB4Helper* helper = Usb4Helper();
    helper->StartTest(entry.title);
    if (entry.verboseNotice)
        entryframe::VerboseNotice();
    // Empty means the test ended the normal way. It lives outside the try block because the frame
    // that holds the result is gone by the time the verdict is returned.
    std::optional<bool> stoppedEarly;
    try {
        // The order of these three matters. Locals are destroyed in reverse, so the guard, which
        // holds a pointer to the analyzer, goes while the analyzer is still alive.
        TestAnalyzer analyzer(ANALYZER_LECROY);
        CTestCleanerAnalyzer guard{&analyzer, flags.stopAnalyzer, flags.stopExerciser, entry.number};
        AnalyzerFrame frame(analyzer, guard, setupType, usage, entry.number);
        steps(frame);
        if (frame.stopped)
            stoppedEarly = frame.result;
    } catch (TEST_STATUS status) {
        // The abort bit is added to whatever status was thrown, so a status thrown without it is
        // still reported as an abort.
        helper->PrintStdExceptionMessage(status | TEST_STATUS_ABORT, "Test aborted due to error.", true);
    } catch (const std::exception& error) {
        helper->PrintStdExceptionMessage(error, true);
    }
    // This tests whether a verdict is present, not what it is: an early result of false is
    // returned here too.
    if (stoppedEarly)
        return *stoppedEarly;
    return helper->StopTest() != 0;
}

bool RunAnalyzerTest(const AnalyzerTestEntry& entry, std::uint64_t setupType, std::uint64_t usage,
                     const std::function<void(AnalyzerFrame&)>& steps)
{
    GoodCheckFormat();
    const AnalyzerUsageType analyzerUsage = UsageArgument(usage);
    return RunAnalyzerFrame(entry, SetupTypeArgument(setupType), analyzerUsage, GuardFlagsFor(analyzerUsage), steps);
}

bool RunAnalyzerTest(const AnalyzerTestEntry& entry, std::uint64_t setupType,
                     const std::function<void(AnalyzerFrame&)>& steps)
{
    GoodCheckFormat();
    const SETUP_TYPE type = SetupTypeArgument(setupType);
    return RunAnalyzerFrame(entry, type, GetAnalyzerUsageType(type), {true, false}, steps);
}

namespace entryframe {

// The exerciser frame's steps 2 to 7: the fixture, its guard, the generation
// file, the set-up check and the test's steps.
void RunExerciserSteps(const ExerciserTestEntry& entry, CVendorInfoFile* vif, std::uint8_t component,
                       SETUP_TYPE setupType, const std::function<void(ExerciserFrame&)>& steps)
{
    // The fixture comes first because the guard and the exerciser both use its m_testAnalyzer and
    // must be destroyed before it.
    Tests fixture(setupType, vif, component);
    CTestCleanerAnalyzer guard{&fixture.m_testAnalyzer, true, true, entry.number};
    ConfigureExerciser exerciser(isUFPSetupType(setupType) ? TEST_DIR_DEVICE : TEST_DIR_HOST,
                                 fixture.m_testAnalyzer);
    const SetupAdapter::TargetLinkSpeed speed = fixture.getMaxLinkSpeedForTest(TestSpeed::MaxSupported, ANALYZER_BETWEEN_UNITS);
    exerciser.SetGen(fixture.getConfigSpeed(speed), true);
    // The set-up is checked after the generation has been set, so a set-up outside the entry's
    // list ends the test before its steps but not before SetGen. The exception goes to the
    // handlers in RunExerciserFrame.
    if (std::find(entry.setups.begin(), entry.setups.end(), setupType) == entry.setups.end())
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Internal error - bad setup type(%d)",
                                     static_cast<int>(setupType));
    ExerciserFrame frame{fixture, guard, exerciser, speed, setupType};
    steps(frame);
    ConfigLog().Info("Test Finished.");
}

} // namespace entryframe

bool RunExerciserFrame(const ExerciserTestEntry& entry, CVendorInfoFile* vif, std::uint8_t component,
                       SETUP_TYPE setupType, const std::function<void(ExerciserFrame&)>& steps,
                       ExerciserHandlers handlers)
{
    CUSB4Helper* helper = Usb4Helper();
    TEST_STATUS status = helper->StartTest(entry.title);
    // In this variant a thrown TEST_STATUS replaces the status from StartTest and goes into
    // StopTest as thrown. The other variant reports it through the helper with the abort bit added
    // and leaves the local status alone.
    if (handlers == ExerciserHandlers::HeldStatus) {
        try {
            entryframe::RunExerciserSteps(entry, vif, component, setupType, steps);
        } catch (TEST_STATUS thrown) {
            ConfigLog().Abort("Test aborted due to error.");
            status = thrown;
        } catch (const ZelRunTimeException& error) {
            ConfigLog().Fail("%s\n", error.what());
        }
        return helper->StopTest(status) != 0;
    }
    try {
        entryframe::RunExerciserSteps(entry, vif, component, setupType, steps);
    } catch (TEST_STATUS thrown) {
        helper->PrintStdExceptionMessage(thrown | TEST_STATUS_ABORT, "Test aborted due to error.", true);
    } catch (const std::exception& error) {
        helper->PrintStdExceptionMessage(error, TEST_STATUS_FAIL, true);
    }
    return ConfigLog().StopTest(status);
}
