/*
 * Builds a test's fixture, clean-up guard and exerciser, then passes the steps an ExerciserTest
 * that borrows all three. Each run call picks the DFP or UFP flow from the fixture's set-up type
 * and keeps that flow's status for the steps to read. Refused set-ups and user aborts unwind the
 * steps by exception, and RunExerciserTest ends with the logger's verdict.
 */
#include "fabrictests/core/ExerciserFrame.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabrictests/core/TestCleaners.h"
#include "fabrictests/core/Tests.h"
#include "fabrictests/core/VerboseNote.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

#include <algorithm>
#include <exception>
#include <optional>

namespace {

ZelLogger& FrameLog() { return *CAppState::Log(); }

constexpr const char* kVersion1Note =
    "UUT is a Version 1.0 Router. Test is only run if Router supports Version 2.0 of the USB4 Specification.";

} // namespace

// Holds references only: info, fixture, guard and exerciser must outlive this object.
ExerciserTest::ExerciserTest(const ExerciserTestInfo& info, Tests& testFixture, CTestCleanerAnalyzer& testGuard,
                             ConfigureExerciser& configure, SetupAdapter::TargetLinkSpeed testSpeed)
    : fixture(testFixture), guard(testGuard), exerciser(configure), speed(testSpeed), m_info(info)
{
}

SETUP_TYPE ExerciserTest::setupType() const { return fixture.m_setup.m_setupType; }

SetupAdapter::TargetLinkMode ExerciserTest::mode(SetupAdapter::TargetLinkWidth width) const
{
    return {speed, width, SetupAdapter::TARGET_ASYMMETRIC_SYMMETRIC};
}

void ExerciserTest::announce(const std::string& before, const std::string& title, const std::string& after) const
{
    // Each text is an argument to %s, so a percent sign in a title is printed as it stands.
    for (const std::string* line : {&before, &title, &after})
        FrameLog().Info("%s", line->c_str());
}

// True does not mean that the part passed: callers read ufpStatus() or finishStatus() for the
// outcome.
bool ExerciserTest::run(const ExerciserPart& part)
{
    const SETUP_TYPE type = setupType();
    if (type == EX_HOST_DFP1 || type == EX_HUB_DFP1) {
        SetupAdapter::TargetLinkMode mode = part.mode;
        if (!fixture.runExerciserDFPStart(mode, part.files, part.params))
            return false;
        // Cleared for each part, after the start and before the steps, so a request made by an
        // earlier part cannot skip this one's finish.
        m_leaveUnfinished = false;
        if (part.steps)
            part.steps();
        // On this path m_finishStatus keeps the value of the previous finish.
        if (m_leaveUnfinished)
            return true;
        m_finishStatus =
            fixture.runExerciserFinishAndValidationScriptDFP(part.files, part.abort, part.scriptParams, part.lanes);
        return true;
    }
    // This flow does not use the part's mode, enumeration parameters, abort choice or steps, so a
    // part's own steps run only on the two DFP set-ups.
    if (std::find(m_info.ufpSetups.begin(), m_info.ufpSetups.end(), type) != m_info.ufpSetups.end()) {
        m_ufpStatus = fixture.runExerciserAndValidationScriptUFPNoCM(part.files, part.scriptParams, part.lanes);
        return true;
    }
    // Never returns, so no result is needed after it.
    refuseSetup();
}

void ExerciserTest::refuseSetup() const
{
    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Internal error - bad setup type(%d)", static_cast<int>(setupType()));
}

void ExerciserTest::endRun(sv_wrapper traceName) { guard.cleanupBetweenTestIterations(traceName); }

void ExerciserTest::checkAbort(const char* message) const
{
    if (CUIUpdate::GetUIUpdate()->AbortFunction())
        throw ZelRunTimeException(message, TEST_STATUS_ABORT);
}

ExerciserEnumParams MakeEnumParams(const std::array<std::uint32_t, 9>& fields)
{
    ExerciserEnumParams params;
    params.m_activeAdapters = static_cast<ActiveAdapters>(fields[0]);
    params.m_enumDeviceRouter = static_cast<EnumDeviceRouter>(fields[1]);
    params.m_laneSetting = fields[2];
    params.m_postResetWait = fields[3];
    params.m_enumHostRouter = static_cast<EnumHostRouter>(fields[4]);
    params.m_waitForRouterReady = static_cast<WaitForRouterReady>(fields[5]);
    params.m_exerciserInit = static_cast<ExerciserInit>(fields[6]);
    // Only the low byte counts: 0x100 gives false, 0x101 gives true.
    params.m_linkFlag = (fields[7] & 0xFF) != 0;
    params.m_initSetupWhen = fields[8];
    return params;
}

std::unique_ptr<Tests> MakeTestsFixture(SETUP_TYPE type, CVendorInfoFile* vif, std::uint64_t component)
{
    return std::make_unique<Tests>(type, vif, component);
}

bool RunExerciserTest(const ExerciserTestInfo& info, CVendorInfoFile* vif, std::uint64_t componentWord,
                      std::uint64_t setupWord, const std::function<void(ExerciserTest&)>& steps)
{
    const auto type = static_cast<SETUP_TYPE>(static_cast<std::uint32_t>(setupWord));
    // Keeps the low eight bits: 0x102 becomes 2.
    const auto component = static_cast<std::uint8_t>(componentWord);
    if (info.exerciserConnectTiming)
        SetExerciserConnectTiming(type);
    CUSB4Helper* helper = Usb4Helper();
    const TEST_STATUS start = helper->StartTest(info.title);
    if (info.verboseNote)
        LogVerboseOutputNote();
    // Set when the test ends early with the stop status taken before the clean-up.
    std::optional<bool> stopped;
    try {
        const std::unique_ptr<Tests> fixture = info.fixture(type, vif, component);
        // Destroyed before the fixture whose analyzer it points to; both are gone before a handler
        // below runs.
        CTestCleanerAnalyzer guard{&fixture->m_testAnalyzer, true, true, info.shortName};
        if (info.version2Only && fixture->m_usb4Version == 0) {
            FrameLog().Info(kVersion1Note);
            // Taken while the guard is still alive; the final return uses this result instead of
            // stopping the test again.
            stopped = FrameLog().StopTest(start);
        } else {
            ConfigureExerciser exerciser(isUFPSetupType(type) ? TEST_DIR_DEVICE : TEST_DIR_HOST,
                                         fixture->m_testAnalyzer);
            // One speed feeds both the generation set below and the link modes that
            // ExerciserTest::mode builds.
            const SetupAdapter::TargetLinkSpeed speed =
                fixture->getMaxLinkSpeedForTest(info.speed, static_cast<AnalyzerUsageType>(0));
            exerciser.SetGen(fixture->getConfigSpeed(speed), info.rsfec);
            ExerciserTest test(info, *fixture, guard, exerciser, speed);
            steps(test);
            if (test.stopped())
                stopped = FrameLog().StopTest(start);
            else
                FrameLog().Info("Test Finished.");
        }
    } catch (TEST_STATUS status) {
        // The abort bit is added so that even a thrown status of 0 is reported as an abort.
        helper->PrintStdExceptionMessage(status | TEST_STATUS_ABORT, "Test aborted due to error.", true);
    } catch (const std::exception& error) {
        helper->PrintStdExceptionMessage(error, TEST_STATUS_FAIL, true);
    }
    return stopped ? *stopped : FrameLog().StopTest(start);
}
