// The analyzer in the link during the TMU tests: its life cycle, the capture
// of the link's TMU traffic, and the handshake checks the verification scripts
// run on the trace, with the scripts' variables turned into a verdict and a
// failure summary.
#include "fabrictests/timesync/TimeSync.h"

#include "internal/TimeSyncLog.h"

#include "conformkit/log/LogFormats.h"
#include "fabrictests/procedures/TestAnalyzer.h"
#include "fabrictests/procedures/VSEParamClass.h"
#include "fabrictests/setup/TransportCommon.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

#include <chrono>
#include <exception>
#include <string>

namespace {

constexpr char const* kEnhancedScript = "validateEnhancedUnidirectional.vse";
// The handshake script is run as on a device UFP set-up ("AN_DEV_UFP1").
constexpr SETUP_TYPE kHandshakeScriptSetup = static_cast<SETUP_TYPE>(13);
constexpr int kHandshakeSamples = 15000;
// The capture lasts this many TS packet intervals, in thousandths.
constexpr unsigned kCaptureIntervalsPerMille = 16500;
constexpr int kT2PassCriterionNs = 90;
constexpr auto kEnhancedCaptureTail = std::chrono::milliseconds(250);
constexpr int kHandshakeValidationEnhancedDirSwitchN = 255;
constexpr int kHandshakeValidationEnhancedReplenishTimeout = 1875;
constexpr int kHandshakeValidationEnhancedReplenishThreshold = 0;
constexpr int kHandshakeValidationEnhancedReplenishN = 222;

struct SummaryLine
{
    char const* counter;
    char const* line;
    // The line when the direction is uni-directional; null: the same line.
    char const* uniLine;
};

constexpr SummaryLine kHandshakeSummary[] = {
    {"numUFPInitFail", "Bi-Directional UFP TSNOS TSPacketInterval Handshake Failures: %u",
     "Uni-Directional UFP TSNOS Failures: %u"},
    {"numDFPInitFail", "Uni-Directional DFP TSNOS TSPacketInterval Handshake Failures: %u", nullptr},
    {"numDFPTimingFail", "Bi-Directional DFP TSNOS RespTimeout Failures: %u", nullptr},
    {"numHeaderFormatPDFFail", "DFP Follow-Up PDF Failures: %u", nullptr},
    {"numHeaderFormatHopIDFail", "DFP Follow-Up Hop ID Failures: %u", nullptr},
    {"numHeaderFormatLengthFail", "DFP Follow-Up Length Failures: %u", nullptr},
    {"numFollowUpTimingFail", "DFP Follow-Up SendTimeout Failures: %u", nullptr},
    {"numDeltaT2Fail", "Delta T2 Failures: %u", nullptr},
    {"numDeltaT3Fail", "Bi-Directional Delta T3 Failures: %u", "Uni-Directional T2 == T3 Failures: %u"},
};

struct EnhancedCounter
{
    char const* counter;
    char const* line;
    // Where the line stands in its check's summary (the counters are read in table order).
    int order;
};

constexpr EnhancedCounter kCheck6[] = {
    {"numInversedBidirectionalDFPTimingFailures", "Inversed Bi-Directional DFP TSNOS Timing Failures: %u", 0},
    {"numInversedBidirectionalDFPFollowUpTimingFailures",
     "Inversed Bi-Directional DFP Follow-Up Timing Failures: %u", 1},
    {"numInversedBidirectionalS2UFailures", "Inversed Bi-Directional DFP Follow-Up S2U Failures: %u", 2},
    {"numAdaptiveUnidirectionalS2UFailures", "Adaptive Uni-Directional DFP Follow-Up S2U Failures: %u", 3},
    {"numAdaptiveUnidirectionalDFPFollowUpTimingFailures",
     "Adaptive Uni-Directional DFP Follow-Up Timing Failures: %u", 4},
};
constexpr EnhancedCounter kCheck7[] = {
    {"numFollowUpHeaderFailures", "DFP Follow-Up Header Failures: %u", 0},
    {"numAdaptiveUnidirectionalTd1Td2Failures", "Adaptive Uni-Directional Td1 == Td2 Failures: %u", 4},
    {"numSleepCyclesNFailures", "DFP Follow-Up SleepCycleN Failures: %u", 5},
    {"numInversedBidirectionalDeltaTd1Failures", "Inversed Bi-Directional Delta Td1 Failures: %u", 1},
    {"numInversedBidirectionalDeltaTd2Failures", "Inversed Bi-Directional Delta Td2 Failures: %u", 2},
    {"numAdaptiveUnidirectionalTd1Failures", "Adaptive Uni-Directional Delta Td1 Failures: %u", 3},
};
constexpr EnhancedCounter kCheck8[] = {
    {"numReplenishTimeoutFailures", "CLx Replenish Timeout Failures: %u", 0},
    {"numCL0TimeFailure", "CL0 tCLxConvergeTime Failures: %u", 1},
    {"numReplenishThresholdFailures", "ReplenishN Handshakes Failures: %u", 2},
};

// The engine's callback while the analyzer loads its options or starts recording.
void ClearReceiveRing() { HALClearAndAckRxRing(); }

// The verbose lines of the handshake's script variables: black bold on white.
CFormatInfo ScriptVariableFormat() { return MakeFormat({kPlainForeground, kWhite, kBoldFontWeight, false, true, true}); }

} // namespace

TEST_STATUS TimeSync::initAnalyzer()
{
    if (m_analyzerInitialized)
        return 0;
    m_analyzer = std::make_unique<TestAnalyzer>(ANALYZER_LECROY);
    m_analyzerPath = AnalyzersManager::getAnalyzerPath(ANALYZER_LECROY);
    (void)m_analyzer->initializeAnalyzer(m_analyzerUsage, REPORT_ANALYZER_FAILURE);
    m_analyzerInitialized = true;
    m_captureRunning = false;
    return 0;
}

TEST_STATUS TimeSync::applyRecordingOptions()
{
    if (m_captureRunning)
        return 0;
    (void)m_analyzer->applyRecordingOptions(m_analyzerPath + m_recordingOptionsFile, ClearReceiveRing,
                                            ANALYZER_PRIMARY);
    return 0;
}

TEST_STATUS TimeSync::startAnalyzerCapture()
{
    if (m_captureRunning)
        return 0;
    if (!m_analyzer->startAnalyzer(m_analyzerPath + m_recordingOptionsFile, ClearReceiveRing, ANALYZER_PRIMARY))
        return TEST_STATUS_FAIL;
    m_captureRunning = true;
    return 0;
}

bool TimeSync::stopAnalyzerCapture(CSafeString traceName)
{
    if (!m_captureRunning)
        return false;
    const bool saved = m_analyzer->stopAnalyzerAndInitTrace(traceName, false, ANALYZER_PRIMARY);
    m_captureRunning = false;
    return saved;
}

TEST_STATUS TimeSync::getScriptVariable(CSafeString name, int& value)
{
    value = 0;
    (void)m_analyzer->getScriptVar(name, value, ANALYZER_PRIMARY);
    return 0;
}

TEST_STATUS TimeSync::getScriptVariableString(CSafeString name, CSafeString& value)
{
    m_analyzer->getScriptVariableString(name, value, ANALYZER_PRIMARY);
    return 0;
}

void TimeSync::closeAnalyzerScriptEngineOnly()
{
    if (m_analyzerInitialized)
        m_analyzer->releaseScriptEngine(ANALYZER_PRIMARY);
}

TEST_STATUS TimeSync::closeAnalyzer()
{
    if (!m_analyzerInitialized)
        return 0;
    m_analyzer->releaseScriptEngine(ANALYZER_PRIMARY);
    m_analyzer->releaseAnalyzer();
    m_analyzer.reset();
    m_analyzerInitialized = false;
    m_captureRunning = false;
    return 0;
}

void TimeSync::runScript(VSEParamClass* params)
{
    const bool passed = m_analyzer->runScriptForTest(kHandshakeScriptSetup, m_handshakeScript, params, ANALYZER_PRIMARY);
    const bool uni = m_directionMode != BI_DIRECTIONAL;
    const char* checkName = uni ? "Protocol Check #4 Step 3" : "Protocol Check #2 Steps 3 and 4";
    TmuLog().Info("Current Pass Criteria for %s: %d ns", checkName, kT2PassCriterionNs);
    int events = 0;
    getScriptVariable("EventCounter", events);
    if (events != 0) {
        int minimum = 0;
        int maximum = 0;
        int spread = 0;
        getScriptVariable("deltaT2min", minimum);
        getScriptVariable("deltaT2max", maximum);
        getScriptVariable("finalT2", spread);
        const bool t2Failed = spread > kT2PassCriterionNs;
        const std::string suffix =
            t2Failed ? "\nFailure found in Protocol Check #" + std::to_string(uni ? 4 : 2) + " Step 3" : "";
        // A spread past the pass criterion fails the check it names.
        TmuLog().Write(t2Failed ? TEST_STATUS_FAIL : TEST_STATUS_PASS, t2Failed ? FORMAT_FAIL : FORMAT_PASS,
                       "Max(T2 Delta) = %d ns    Min(T2 Delta) = %d ns    Max(T2 Delta) - Min(T2 Delta) = %d ns%s",
                       maximum, minimum, spread, suffix.c_str());
        if (!uni) {
            getScriptVariable("deltaT3T2min", minimum);
            getScriptVariable("deltaT3T2max", maximum);
            getScriptVariable("finalT3T2", spread);
            const bool t3Warned = spread > kT2PassCriterionNs;
            TmuLog().Write(TEST_STATUS_PASS, t3Warned ? FORMAT_WARNING : FORMAT_PASS,
                           "Max(T3-T2) = %d ns    Min(T3-T2) = %d ns    Max(T3-T2) - Min(T3-T2) = %d ns%s", maximum,
                           minimum, spread, t3Warned ? "\nWarning found in Protocol Check #2 Step 4" : "");
        }
    }
    if (!passed) {
        int counts[std::size(kHandshakeSummary)] = {};
        bool any = false;
        for (std::size_t i = 0; i < std::size(kHandshakeSummary); ++i) {
            getScriptVariable(kHandshakeSummary[i].counter, counts[i]);
            any = any || counts[i] != 0;
        }
        if (any)
            TmuLog().Error("\nProtocol Check Failure Summary:");
        for (std::size_t i = 0; i < std::size(kHandshakeSummary); ++i) {
            const SummaryLine& row = kHandshakeSummary[i];
            if (counts[i] != 0)
                TmuLog().Error(uni && row.uniLine ? row.uniLine : row.line, static_cast<unsigned>(counts[i]));
        }
    }
    int warning = 0;
    getScriptVariable("foundWarning", warning);
    if (warning != 0) {
        CSafeString message;
        getScriptVariableString("WarningMessage", message);
        if (!message.empty())
            TmuLog().Warning("\n%s", message.get());
    }
    if (passed)
        TmuLog().Info(FORMAT_PASS, "\nProtocol Check #%u-%u passed.\n", uni ? 3u : 1u, uni ? 4u : 2u);
}

TEST_STATUS TimeSync::validateHandshake(CSafeString traceName)
{
    TmuLog().Info("\nValidating Protocol Check - TS Handshake ...");
    if (m_directionMode == BI_DIRECTIONAL)
        TmuLog().Info("\nDirection mode: Bi-Directional");
    else if (m_directionMode == UNI_DIRECTIONAL)
        TmuLog().Info("\nDirection mode: Uni-Directional");
    else
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Internal Error: %s: %s", "validateHandshake",
                                     m_directionMode == ENHANCED_UNI_DIRECTIONAL ? "Not for Enhanced Uni-Directional Mode"
                                                                                 : "Invalid TMU Mode");
    TmuLog().Info("\nTSPacketInterval: %d [us]", int(m_tsPacketInterval));
    FlushOutput(true);
    const unsigned captureMs = unsigned(m_tsPacketInterval) * kCaptureIntervalsPerMille / 1000;
    TmuLog().Info("\nStarting capture on analyzer ... Capture time: %d [ms]", int(captureMs));
    FlushOutput(true);
    try {
        initAnalyzer();
        if (startAnalyzerCapture() != 0)
            throw ZelRunTimeException("Could not start analyzer capture.", TEST_STATUS_ABORT);
        if (!m_analyzer->m_analyzersManager.isAnalyzerConnected(m_analyzer->m_analyzerType, ANALYZER_PRIMARY) ||
            m_analyzer->m_notUsingAnalyzer)
            throw ZelRunTimeException("Analyzer is not connected", TEST_STATUS_ABORT);
        Clock::sleep_for(std::chrono::milliseconds(captureMs));
        if (!stopAnalyzerCapture(traceName)) {
            TmuLog().Abort("Failed to get trace from analyzer. Validation script was not run.");
            FlushOutput(true);
            return TEST_STATUS_FAIL;
        }
        TmuLog().Info("\nRunning validation script ...");
        FlushOutput(true);
        (void)TransportCommon::enoughPackets(m_analyzer.get());
        const unsigned intervalNs = unsigned(m_tsPacketInterval) * 1000;
        const int passCriterion = static_cast<int>(intervalNs / 100);
        const bool verbose = Usb4Helper()->m_AnalyzerVerbose;
        const CFormatInfo variableFormat = ScriptVariableFormat();
        VSEParamClass params;
        params.Add("TimeSyncModeParameter", m_directionMode);
        if (verbose)
            TmuLog().Info(variableFormat, "setScriptVariable TimeSyncModeParameter = %d", int(m_directionMode));
        params.Add("TSPacketInterval", static_cast<int>(intervalNs));
        if (verbose)
            TmuLog().Info(variableFormat, "setScriptVariable TSPacketInterval = %u", intervalNs);
        params.Add("PassCriteriaInterval", passCriterion);
        if (verbose)
            TmuLog().Info(variableFormat, "setScriptVariable PassCriteriaInterval = %d", passCriterion);
        TmuLog().Info("Expected Interval for TSNOS: %u ns\n", intervalNs);
        TmuLog().Info("Max Acceptable Delta for TSNOS: %u ns\n", unsigned(passCriterion));
        params.Add("NumberOfSamples", kHandshakeSamples);
        runScript(&params);
        closeAnalyzerScriptEngineOnly();
    } catch (const std::exception& error) {
        TmuLog().Fail("Unexpected analyzer error: %s", error.what());
        return TEST_STATUS_FAIL;
    } catch (TEST_STATUS status) {
        TmuLog().Fail("Unexpected analyzer error: status = 0x%08X", status);
        return TEST_STATUS_FAIL;
    }
    return 0;
}

void TimeSync::validateEnhancedHandshake(sv_wrapper traceName)
{
    if (!m_analyzerInitialized || !m_captureRunning) {
        TmuLog().Abort("Analyzer is not connected, skipping Protocol Checks.");
        return;
    }
    TmuLog().Info("\nValidating Protocol Check - TS Handshake ...");
    if (m_directionMode != ENHANCED_UNI_DIRECTIONAL)
        DoThrow<ZelRunTimeException>(
            TEST_STATUS_ABORT,
            "Internal Error: %s not for validating any TMU Mode other than Enhanced Uni-Directional (In %s mode)",
            "validateEnhancedHandshake", m_names.m_tmuModeNames[m_tmuMode].get());
    TmuLog().Info("\nDirection mode: Enhanced Uni-Directional");
    TmuLog().Info("Waiting %u ms to ensure complete capture...", unsigned(kEnhancedCaptureTail.count()));
    TmuFlushAndWait(kEnhancedCaptureTail);
    if (!stopAnalyzerCapture(CSafeString(traceName))) {
        TmuLog().Abort("Failed to get trace from analyzer. Protocol Checks were not run.");
        FlushOutput(true);
        return;
    }
    TmuLog().Info("\nRunning Protocol Checks...");
    FlushOutput(true);
    VSEParamClass params;
    params.Add("timeSyncInterval", m_adapterTSInterval);
    params.Add("dirSwitchN", kHandshakeValidationEnhancedDirSwitchN);
    params.Add("isCLxEnabled", m_testConfiguration != nullptr && m_testConfiguration->clxStates == CLX_ENABLED);
    params.Add("isHubDFP", isHubDFPSetupType(m_setup.m_setupType));
    if (m_tmuMode != ENHANCED_UNI_HIFI)
        DoThrow<ZelRunTimeException>(
            TEST_STATUS_ABORT,
            "%s: Internal Error: Tried to run Enhanced Uni-Directional Protocol Checks while in %s TMU Mode.",
            "validateEnhancedHandshake", m_names.m_tmuModeNames[m_tmuMode].get());
    params.Add("replenishTimeout", kHandshakeValidationEnhancedReplenishTimeout);
    params.Add("replenishThreshold", kHandshakeValidationEnhancedReplenishThreshold);
    params.Add("replenishN", kHandshakeValidationEnhancedReplenishN);
    if (m_analyzer->runScriptForTest(m_setup.m_setupType, kEnhancedScript, &params, ANALYZER_PRIMARY)) {
        TmuLog().Info(FORMAT_PASS, "\nProtocol check passed\n");
        return;
    }
    const struct
    {
        char const* header;
        const EnhancedCounter* counters;
        std::size_t count;
    } checks[] = {{"\nProtocol Check #6 Failure Summary:", kCheck6, std::size(kCheck6)},
                  {"\nProtocol Check #7 Failure Summary:", kCheck7, std::size(kCheck7)},
                  {"\nProtocol Check #8 Failure Summary:", kCheck8, std::size(kCheck8)}};
    for (const auto& check : checks) {
        // Read in table order, shown in the order of the summary.
        std::vector<std::pair<int, const EnhancedCounter*>> found;
        for (std::size_t i = 0; i < check.count; ++i) {
            int value = 0;
            getScriptVariable(check.counters[i].counter, value);
            if (value != 0)
                found.emplace_back(value, &check.counters[i]);
        }
        if (found.empty())
            continue;
        std::sort(found.begin(), found.end(),
                  [](const auto& a, const auto& b) { return a.second->order < b.second->order; });
        TmuLog().Error(check.header);
        for (const auto& [value, counter] : found)
            TmuLog().Error(counter->line, static_cast<unsigned>(value));
    }
}
