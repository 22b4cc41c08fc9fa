// The fixture's exerciser procedures: a DFP exerciser test started with its
// analyzer, set-up and program, paused and resumed at tags, and finished with
// its trace and script; a whole UFP exerciser test in one call.
#include "fabrictests/core/Tests.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/Clock.h"
#include "groundwork/ZelException.h"
#include "tracelink/common/AnalyzerVerbose.h"

#include <chrono>
#include <exception>

using namespace SetupAdapter;

namespace {

void TestsExerciserWait(unsigned ms) { Clock::sleep_for(std::chrono::milliseconds(ms)); }

constexpr unsigned kExerciserLimitMs = 60000;
constexpr unsigned kRoundMs = 500;
constexpr int kDfpCaptureSeconds = 20;
constexpr int kUfpCaptureSeconds = 5;

// The mode and RS-FEC request the exerciser scripts are judged at: Gen 3 x2, symmetric.
constexpr TargetLinkMode kExerciserMode{TARGET_SPEED_GEN3, TARGET_WIDTH_X2, TARGET_ASYMMETRIC_SYMMETRIC};

void CaptureRounds(int seconds)
{
    Log().Info("\nApplying delay of %d [s] for capture to complete ...", seconds);
    FlushOutput(true);
    for (unsigned spent = 0; spent < unsigned(seconds) * 1000; spent += kRoundMs) {
        HALClearAndAckRxRing();
        TestsExerciserWait(kRoundMs);
    }
}

} // namespace

void Tests::runExerciserPauseTagDFP(int expectedTag, unsigned int timeLimitMs)
{
    try {
        Log().Info("Waiting for exerciser pause (%u).\n", static_cast<unsigned>(expectedTag));
        FlushOutput(true);
        int spentMs = 0;
        int tag = 0;
        int done = 0;
        m_testAnalyzer.waitForExerciserPauseTag(static_cast<int>(timeLimitMs), spentMs, tag, done, ANALYZER_PRIMARY);
        if (done != 0 && tag != expectedTag)
            Log().Write(TEST_STATUS_FAIL, "Internal error - incorrect tag %d (expected %d)\n", tag, expectedTag);
    } catch (const std::exception& error) {
        Log().Write(TEST_STATUS_ABORT, "%s", error.what());
    }
    FlushOutput(true);
}

void Tests::runExerciserResumeDFP()
{
    try {
        Log().Info("Resume exerciser.\n");
        FlushOutput(true);
        m_testAnalyzer.resumeExerciser(ANALYZER_PRIMARY);
    } catch (const std::exception& error) {
        Log().Write(TEST_STATUS_FAIL, "Exerciser/analyzer error: %s", error.what());
    }
}

bool Tests::runExerciserDFPStart(TargetLinkMode& mode, ExerciserFiles& files, ExerciserEnumParams params)
{
    FlushOutput(true);
    try {
        if (!initAnalyzer(GetAnalyzerUsageType(m_setup.m_setupType)))
            throw ZelRunTimeException(
                "Analyzer initialization failed.  Make sure analyzer is plugged in and software installed.\n",
                TEST_STATUS_ABORT);
        startAnalyzer(EXERCISER_HOST_PATH + files.m_recordingFile);
        FlushOutput(true);
        FlushOutput(true);
        TestsExerciserWait(kRoundMs);
        const bool enumerateDevice = params.m_enumDeviceRouter == EnumDeviceRouter::Yes;
        if (AnalyzerVerbose())
            WriteAnalyzerVerbose("Enumerate device router = %s", enumerateDevice ? "yes" : "no");
        if (enumerateDevice)
            m_setup.getRouter(ROLE_EXERCISER_DOWNSTREAM).m_enumerate = true;
        Router& rut = m_setup.getRouter(m_setup.getRouterTypeUnderTest());
        rut.m_rsfecMode = params.m_linkFlag ? RSFEC_ON : RSFEC_OFF;
        rut.m_resetWait = static_cast<std::int32_t>(params.m_postResetWait);
        rut.m_laneBonding = static_cast<LaneBonding>(params.m_laneSetting);
        const auto prepare = [&] {
            initSetup(mode, params.m_activeAdapters, params.m_enumDeviceRouter, params.m_enumHostRouter,
                      params.m_waitForRouterReady, params.m_exerciserInit, static_cast<EUSB4Version>(3),
                      DISABLE_TIME_SYNC);
        };
        if (params.m_initSetupWhen == 1)
            prepare();
        Log().Info("Starting exerciser ...\n");
        if (AnalyzerVerbose())
            WriteAnalyzerVerbose("Exerciser script:(% s)...\n", files.m_exerciserFile.get());
        FlushOutput(true);
        const bool started = m_testAnalyzer.startExerciser(EXERCISER_HOST_PATH + files.m_exerciserFile, ANALYZER_PRIMARY);
        HALClearAndAckRxRing();
        if (!started) {
            m_testAnalyzer.stopAnalyzer(ANALYZER_PRIMARY);
            throw ZelRunTimeException("Exerciser failed to start.\n", TEST_STATUS_ABORT);
        }
        const auto transition = static_cast<unsigned>(ConnectionManager::TRANSITION_TO_CL0);
        Log().Info("Waiting %u ms for Exerciser port to become active...", transition);
        FlushOutput(true);
        // One wait, the ring cleared after it: clearing it every round cost a bench access each
        // time and took nothing the clear after the wait does not.
        TestsExerciserWait(transition / kRoundMs * kRoundMs);
        HALClearAndAckRxRing();
        if (params.m_initSetupWhen == 0)
            prepare();
        FlushOutput(true);
        return true;
    } catch (const std::exception& error) {
        Log().Write(TEST_STATUS_FAIL, "Error: %s", error.what());
        return false;
    }
}

std::uint32_t Tests::runExerciserFinishAndValidationScriptDFP(ExerciserFiles& files, AbortExerciser abort,
                                                              VSEParamClass* params, RunOnLanes lanes)
{
    try {
        FlushOutput(true);
        bool completed = false;
        if (abort == AbortExerciser::Yes) {
            completed = m_testAnalyzer.waitForExerciserIdle(kExerciserLimitMs, ANALYZER_PRIMARY);
            HALClearRxRing(0);
            HALClearAndAckRxRing();
        }
        CaptureRounds(kDfpCaptureSeconds);
        const bool saved = m_testAnalyzer.stopAnalyzerAndInitTrace(files.m_runName, false, ANALYZER_PRIMARY);
        Log().Info("\nCapture completed.");
        if (files.m_skipValidation != 0 || abort != AbortExerciser::Yes)
            return 1;
        if (files.m_verificationScript.empty()) {
            Log().Write(TEST_STATUS_FAIL, "Analyzer script currently not available for this test.  \n");
            return 1;
        }
        if (!completed) {
            Log().Write(TEST_STATUS_FAIL, "Did not run validation script because exerciser did not complete.\n");
            return 1;
        }
        if (!saved) {
            Log().Abort("Failed to get trace from exerciser. Analyzer script was not run.");
            FlushOutput(true);
            return 1;
        }
        checkPacketCount();
        runVSEScript(ANALYZER_FILES_PATH + files.m_verificationScript, params, lanes, kExerciserMode, RSFEC_ON);
        return 0;
    } catch (const std::exception& error) {
        Usb4Helper()->PrintStdExceptionMessage(error, TEST_STATUS_FAIL, false);
        return 1;
    } catch (TEST_STATUS status) {
        Usb4Helper()->PrintStdExceptionMessage(status | TEST_STATUS_ERROR, "", false);
        throw ZelRunTimeException("Logic Layer general failure.", TEST_STATUS_ABORT);
    }
}

std::uint32_t Tests::runExerciserAndValidationScriptUFPNoCM(ExerciserFiles& files, VSEParamClass* params,
                                                            RunOnLanes lanes)
{
    const SETUP_TYPE type = m_setup.m_setupType;
    const bool ufp = isUFPSetupType(type);
    try {
        initSetup(kExerciserMode, static_cast<ActiveAdapters>(0), EnumDeviceRouter::Yes, EnumHostRouter::Yes,
                  WAIT_FOR_ROUTER_READY, ExerciserInit::NotDone, static_cast<EUSB4Version>(3), DISABLE_TIME_SYNC);
        FlushOutput(true);
        if (!m_testAnalyzer.initializeAnalyzer(GetAnalyzerUsageType(type), REPORT_ANALYZER_FAILURE))
            return 1;
        const CSafeString& folder = ufp ? EXERCISER_DEVICE_PATH : EXERCISER_HOST_PATH;
        if (!m_testAnalyzer.startAnalyzer(folder + files.m_recordingFile, nullptr, ANALYZER_PRIMARY))
            return 1;
        if (ufp)
            FlushOutput(true);
        Log().Info("Starting exerciser ...\n");
        if (ufp)
            FlushOutput(true);
        m_testAnalyzer.startExerciserAndWait(folder + files.m_exerciserFile, kExerciserLimitMs, ANALYZER_PRIMARY);
        FlushOutput(true);
        Log().Info("\nApplying delay of %d [s] for capture to complete ...", kUfpCaptureSeconds);
        FlushOutput(true);
        Clock::sleep_for(std::chrono::seconds(kUfpCaptureSeconds));
        if (!m_testAnalyzer.stopAnalyzerAndInitTrace(files.m_runName, false, ANALYZER_PRIMARY)) {
            Log().Abort("Failed to get trace from exerciser. Analyzer Script was not run.");
            FlushOutput(true);
            return 1;
        }
        Log().Info("\nCapture completed.");
        FlushOutput(true);
        if (files.m_verificationScript.empty()) {
            Log().Write(TEST_STATUS_FAIL, "Analyzer script currently not available for this test.  \n");
            return 1;
        }
        checkPacketCount();
        runVSEScript(ANALYZER_FILES_PATH + files.m_verificationScript, params, lanes, kExerciserMode, RSFEC_ON);
        return 0;
    } catch (const std::exception& error) {
        Log().Write(TEST_STATUS_FAIL, "Exerciser error: %s", error.what());
        return 1;
    }
}
