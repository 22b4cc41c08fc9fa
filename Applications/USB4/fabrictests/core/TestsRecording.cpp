// The fixture's analyzer recordings and verification-script runs.
#include "fabrictests/core/Tests.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabrictests/procedures/VSEParamClass.h"
#include "fabrictests/setup/TransportCommon.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/Clock.h"
#include "groundwork/ZelException.h"
#include "tracelink/common/AnalyzerVerbose.h"

#include <chrono>
#include <exception>
#include <vector>

using namespace SetupAdapter;

namespace {

constexpr int kCaptureDelaySeconds = 5;
constexpr std::int32_t kFewPackets = 100;
// A failed script lists its summary only up to this many failures.
constexpr int kListedFailures = 20;
// The lane value of a run without a lane variable.
constexpr unsigned kBothLanes = 2;

std::vector<unsigned> LaneValues(RunOnLanes lanes)
{
    switch (lanes) {
    case RunOnLanes::EachLane:
        return {0, 1};
    case RunOnLanes::Lane0:
        return {0};
    case RunOnLanes::Lane1:
        return {1};
    default:
        return {kBothLanes};
    }
}

int LinkGeneration(TargetLinkSpeed speed)
{
    return speed == TARGET_SPEED_GEN4 ? 4 : speed == TARGET_SPEED_GEN3 ? 2 : 1;
}

int LinkWidth(const TargetLinkMode& mode)
{
    if (mode.speed != TARGET_SPEED_GEN4)
        return mode.width == TARGET_WIDTH_X2 ? 2 : 1;
    switch (mode.asymmetry) {
    case TARGET_ASYMMETRIC_SYMMETRIC:
        return 2;
    case TARGET_ASYMMETRIC_3TX:
        return 3;
    case TARGET_ASYMMETRIC_3RX:
        return 4;
    default:
        return 1;
    }
}

void CaptureDelay()
{
    Log().Info("\nApplying delay of %d [s] for capture to complete ...", kCaptureDelaySeconds);
    FlushOutput(true);
    Clock::sleep_for(std::chrono::seconds(kCaptureDelaySeconds));
}

void ScriptUnavailable() { Log().Write(TEST_STATUS_FAIL, "Analyzer script currently not available for this test.  \n"); }

void ClearRing() { HALClearAndAckRxRing(); }

} // namespace

void Tests::checkPacketCount()
{
    const std::int32_t count = m_testAnalyzer.getPacketsCount(ANALYZER_PRIMARY);
    if (count < kFewPackets)
        Log().Write(TEST_STATUS_WARNING, "Packet count is low (%u).  Check test configuration.",
                    static_cast<unsigned>(count));
}

bool Tests::startAnalyzer(const CSafeString& recordingOptions)
{
    if (!analyzerUsable())
        return false;
    try {
        if (AnalyzerVerbose())
            WriteAnalyzerVerbose("\nUsing recording file (%s) ...", recordingOptions.get());
        m_testAnalyzer.startAnalyzer(recordingOptions, ClearRing, ANALYZER_PRIMARY);
        FlushOutput(true);
        return true;
    } catch (const std::exception& error) {
        Usb4Helper()->PrintStdExceptionMessage(error, TEST_STATUS_ERROR, false);
        Log().Abort("Error starting analyzer.");
    } catch (TEST_STATUS status) {
        Usb4Helper()->PrintStdExceptionMessage(status | TEST_STATUS_ABORT, "Error starting analyzer.", false);
    }
    return false;
}

std::uint32_t Tests::applyRecordingOptions(const CSafeString& recordingOptions)
{
    if (!analyzerUsable())
        return 0;
    try {
        if (AnalyzerVerbose())
            WriteAnalyzerVerbose("\nUsing recording file (%s) ...", recordingOptions.get());
        return m_testAnalyzer.applyRecordingOptions(recordingOptions, ClearRing, ANALYZER_PRIMARY) ? 1 : 0;
    } catch (const std::exception& error) {
        Usb4Helper()->PrintStdExceptionMessage(error, TEST_STATUS_ERROR, false);
        Log().Abort("Error applying recording options.");
    } catch (TEST_STATUS status) {
        Usb4Helper()->PrintStdExceptionMessage(status | TEST_STATUS_ABORT, "Error applying recording options.",
                                               false);
    }
    return 0;
}

bool Tests::stopAnalyzerAndInitTrace(CSafeString traceName)
{
    if (!analyzerUsable()) {
        Log().Write(TEST_STATUS_FAIL, CUSB4Helper::FORMAT_FAIL, "Analyzer is not connected.  No trace has been created.\n");
        return false;
    }
    try {
        CaptureDelay();
        const bool saved = m_testAnalyzer.stopAnalyzerAndInitTrace(traceName, false, ANALYZER_PRIMARY);
        if (saved)
            Log().Info("\nCapture completed.\n");
        else
            Log().Abort("Failed to get trace from analyzer.");
        FlushOutput(true);
        return saved;
    } catch (const std::exception& error) {
        Log().Abort("Stop Analyzer/Init Trace error:  %s\n", error.what());
    } catch (TEST_STATUS) {
        Log().Abort("Stop Analyzer/Init Trace error\n");
    }
    return false;
}

void Tests::runVSEScript(CSafeString scriptPath, VSEParamClass* params, RunOnLanes lanes, TargetLinkMode mode,
                         RSFECMode rsfec)
{
    const std::vector<unsigned> laneValues = LaneValues(lanes);
    if (!analyzerUsable())
        return;
    if (scriptPath.empty()) {
        ScriptUnavailable();
        return;
    }
    try {
        if (AnalyzerVerbose())
            WriteAnalyzerVerbose("Using analyzer script %s\n", scriptPath.get());
        for (const unsigned lane : laneValues) {
            if (!m_testAnalyzer.initScriptEngine(scriptPath, ANALYZER_PRIMARY))
                throw ZelRunTimeException("Can't initialize script engine", TEST_STATUS_ABORT);
            m_testAnalyzer.setScriptVariable("NumberOfRetimers", static_cast<int>(m_numRetimers), ANALYZER_PRIMARY);
            m_testAnalyzer.setScriptVariable("LINK_GEN", LinkGeneration(mode.speed), ANALYZER_PRIMARY);
            m_testAnalyzer.setScriptVariable("LINK_WIDTH", LinkWidth(mode), ANALYZER_PRIMARY);
            m_testAnalyzer.setScriptVariable("RS_FEC_ENCODING", static_cast<int>(rsfec), ANALYZER_PRIMARY);
            m_testAnalyzer.setScriptVariable("testDirParam", m_testDirection, ANALYZER_PRIMARY);
            if (params != nullptr)
                params->SendParams(m_testAnalyzer, ANALYZER_PRIMARY);
            if (lane != kBothLanes) {
                Log().Info("\nRunning validation script for Lane %u...\n(This may take several minutes)", lane);
                m_testAnalyzer.setScriptVariable("laneParam", static_cast<int>(lane), ANALYZER_PRIMARY);
            } else {
                Log().Info("\nRunning validation script ...\n(This may take several minutes)");
            }
            FlushOutput(true);
            TransportCommon::enoughPackets(&m_testAnalyzer);
            if (m_testAnalyzer.runScript(ANALYZER_PRIMARY)) {
                Log().Info(CUSB4Helper::FORMAT_PASS, "\nAnalyzer trace check complete\n");
                continue;
            }
            int failures = 0;
            if (!m_testAnalyzer.getScriptVariable(VSE_LABEL_TestFailureCounter, failures, ANALYZER_PRIMARY))
                failures = 0;
            if (failures <= kListedFailures) {
                CSafeString summary;
                m_testAnalyzer.getScriptVariableString("SummaryForApp", summary, ANALYZER_PRIMARY);
                Log().Write(TEST_STATUS_FAIL, "Analyzer trace check failed. \nScript output: ");
                // The summary is the analyzer's text: never a format.
                Log().Write(TEST_STATUS_FAIL, "%s", summary.get());
            } else {
                Log().Write(TEST_STATUS_FAIL,
                            "Too many errors to list (%u).  See markers in trace for additional info.\n ",
                            static_cast<unsigned>(failures));
            }
        }
    } catch (const std::exception& error) {
        Log().Abort("VSE Script Run error:  %s\n", error.what());
        Usb4Helper()->PrintDebugTimer(nullptr);
    } catch (TEST_STATUS) {
        Log().Abort("VSE Script Run error.");
        Usb4Helper()->PrintDebugTimer(nullptr);
    }
}

TEST_STATUS Tests::stopAnalyzerAndRunScript(TargetLinkMode& mode, RSFECMode rsfec, CSafeString scriptName,
                                            CSafeString traceName, RunOnLanes lanes, VSEParamClass* params)
{
    if (!analyzerUsable()) {
        Log().Write(TEST_STATUS_FAIL, CUSB4Helper::FORMAT_FAIL,
                    "Analyzer is not connected.  Cannot run verification script.\n");
        return TEST_STATUS_PASS;
    }
    try {
        CaptureDelay();
        if (!m_testAnalyzer.stopAnalyzerAndInitTrace(traceName, false, ANALYZER_PRIMARY)) {
            Log().Abort("Failed to get trace from analyzer. Analyzer script was not run.");
            FlushOutput(true);
            return TEST_STATUS_FAIL;
        }
        Log().Info("\nCapture completed.\n");
        if (scriptName.empty()) {
            ScriptUnavailable();
            return TEST_STATUS_FAIL;
        }
        runVSEScript(ANALYZER_FILES_PATH + scriptName, params, lanes, mode, rsfec);
        return TEST_STATUS_PASS;
    } catch (const std::exception& error) {
        Log().Abort("Stop Analyzer/Run Script error:  %s\n", error.what());
    } catch (TEST_STATUS) {
        Log().Abort("Stop Analyzer/Run Script error\n");
    }
    return TEST_STATUS_PASS;
}
