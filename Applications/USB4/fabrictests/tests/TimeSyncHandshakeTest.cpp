// The engine's analyzer work against the bench's analyzer server: the
// handshake validation's capture and parameters for HiFi and LowRes, the
// script's figures and failure summary as its stated variables give them,
// the enhanced uni-directional checks, and an analyzer that is missing or
// yields no trace. The bench's link runs no time sync, so its traces hold no
// handshake and every verdict here is the one the bench states.
//
//   [Host] version 2 -1- [Device] version 2, the analyzer computer beside them
#include "AnalyzerBench.h"
#include "TimeSyncTopologies.h"

#include "fabrictests/procedures/TestAnalyzer.h"
#include "fabrictests/timesync/TimeSync.h"

#include "fabricsvc/hal/HALInit.h"
#include "fabricsvc/helper/USB4Helper.h"

#include <chrono>
#include <map>
#include <string>

namespace {

using namespace analyzerbench;
using namespace std::chrono_literals;

constexpr const char* kHandshake = "validateTimeSyncHandshake.vse";
constexpr const char* kEnhanced = "validateEnhancedUnidirectional.vse";

using Variables = std::map<std::string, std::string>;

Variables Figures(int events, int t2Spread, int t3Spread, int failures = 0)
{
    Variables figures = {{"EventCounter", std::to_string(events)},
                         {"deltaT2min", "-40"},
                         {"deltaT2max", std::to_string(t2Spread - 40)},
                         {"finalT2", std::to_string(t2Spread)},
                         {"deltaT3T2min", "-10"},
                         {"deltaT3T2max", std::to_string(t3Spread - 10)},
                         {"finalT3T2", std::to_string(t3Spread)},
                         {"foundWarning", "0"},
                         {"WarningMessage", ""}};
    for (const char* counter : {"numUFPInitFail", "numDFPInitFail", "numDFPTimingFail", "numHeaderFormatPDFFail",
                                "numHeaderFormatHopIDFail", "numHeaderFormatLengthFail", "numFollowUpTimingFail",
                                "numDeltaT2Fail", "numDeltaT3Fail"})
        figures[counter] = std::to_string(failures);
    return figures;
}

class TimeSyncHandshake : public AnalyzerTest
{
protected:
    ~TimeSyncHandshake() override { Release(); }
    void Release()
    {
        m_engine.reset();
        if (m_halUp)
            HALRelease();
        m_halUp = false;
    }
    // The analyzer computer with the recording options and both scripts, each stating its verdict.
    void Build(StatedVerdict handshake, StatedVerdict enhanced = {}, bool analyzer = true)
    {
        Release();
        AnalyzerSetup setup = AnalyzerComputer();
        setup.files[kLecroy + "tmu.rec"] = "19=0\n14=1\n";
        setup.files[kLecroy + kHandshake] = "stated";
        setup.files[kLecroy + kEnhanced] = "stated";
        setup.scriptVerdicts[kHandshake] = std::move(handshake);
        setup.scriptVerdicts[kEnhanced] = std::move(enhanced);
        if (analyzer) {
            Install(setup, SingleEndpointBench());
        } else {
            InstallWithoutAnalyzer(SingleEndpointBench());
        }
        m_Clock.advance(1s);
        ASSERT_EQ(HALInit(0), TEST_STATUS_PASS);
        m_halUp = true;
    }
    void InstallWithoutAnalyzer(BenchBuilder builder)
    {
        m_bare.emplace(builder.buildUnique());
    }
    TimeSync& Engine(TimeSync::TMUMode mode, SETUP_TYPE type = SD_HOST_DFP_TMU_01)
    {
        m_engine = std::make_unique<TimeSync>(type, mode, USAGE_ANALYZER, TimeSync::KEEP_TMU_MODE, TimeSync::UNIFORM,
                                              nullptr);
        return *m_engine;
    }
    std::optional<ScopedBench> m_bare;
    std::unique_ptr<TimeSync> m_engine;
    bool m_halUp = false;
};

TEST_F(TimeSyncHandshake, HiFiAndLowResCaptureAndParameters)
{
    struct Row
    {
        TimeSync::TMUMode mode;
        const char* capture;
        const char* interval;
        const char* criterion;
    };
    const Row rows[] = {
        {TimeSync::BI_HIFI, "Capture time: 264 [ms]", "setScriptVariable TSPacketInterval = 16000",
         "setScriptVariable PassCriteriaInterval = 160"},
        {TimeSync::UNI_LOWRES, "Capture time: 16500 [ms]", "setScriptVariable TSPacketInterval = 1000000",
         "setScriptVariable PassCriteriaInterval = 10000"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.capture);
        Build(StatedVerdict(true, 0, "stated", "", Figures(100, 60, 60)));
        Usb4Helper()->m_AnalyzerVerbose = true;
        m_State.Clear();
        TimeSync& engine = Engine(row.mode);
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(engine.validateHandshake("TD 7.001"), 0u);
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(row.mode == TimeSync::BI_HIFI ? 264 : 16500));
        EXPECT_TRUE(Logged(row.capture));
        EXPECT_TRUE(Logged(row.interval));
        EXPECT_TRUE(Logged(row.criterion));
        EXPECT_TRUE(Logged(std::string("setScriptVariable TimeSyncModeParameter = ") +
                           (row.mode == TimeSync::BI_HIFI ? "0" : "1")));
        EXPECT_FALSE(engine.m_captureRunning);
        EXPECT_TRUE(engine.m_analyzerInitialized);
    }
}

TEST_F(TimeSyncHandshake, FiguresAndTheirBoundOf90)
{
    struct Row
    {
        const char* name;
        TimeSync::TMUMode mode;
        StatedVerdict verdict;
        std::vector<const char*> lines;
        std::vector<const char*> absent;
    };
    const Row rows[] = {
        {"bi-directional at the bound",
         TimeSync::BI_HIFI,
         StatedVerdict(true, 0, "stated", "", Figures(100, 90, 91)),
         {"Current Pass Criteria for Protocol Check #2 Steps 3 and 4: 90 ns",
          "Max(T2 Delta) = 50 ns    Min(T2 Delta) = -40 ns    Max(T2 Delta) - Min(T2 Delta) = 90 ns",
          "Max(T3-T2) = 81 ns    Min(T3-T2) = -10 ns    Max(T3-T2) - Min(T3-T2) = 91 ns\nWarning found in Protocol "
          "Check #2 Step 4",
          "\nProtocol Check #1-2 passed.\n"},
         {"Failure found", "Failure Summary"}},
        {"uni-directional past the bound, failing with its counters",
         TimeSync::UNI_HIFI,
         StatedVerdict(false, 3, "stated failure", "", Figures(100, 91, 0, 2)),
         {"Current Pass Criteria for Protocol Check #4 Step 3: 90 ns",
          "Max(T2 Delta) - Min(T2 Delta) = 91 ns\nFailure found in Protocol Check #4 Step 3",
          "\nProtocol Check Failure Summary:", "Uni-Directional UFP TSNOS Failures: 2",
          "Uni-Directional T2 == T3 Failures: 2", "Bi-Directional DFP TSNOS RespTimeout Failures: 2"},
         {"Max(T3-T2)", "passed.\n"}},
        {"no events: no figures", TimeSync::BI_HIFI, StatedVerdict(true, 0, "stated", "", Figures(0, 95, 95)),
         {"\nProtocol Check #1-2 passed.\n"}, {"Max(T2 Delta)", "Max(T3-T2)"}},
        {"a passing script shows no summary", TimeSync::BI_HIFI,
         StatedVerdict(true, 0, "stated", "", Figures(10, 10, 10, 4)), {"passed"}, {"Failure Summary", "Failures: 4"}},
        {"a failing script with no counters shows no header", TimeSync::BI_HIFI,
         StatedVerdict(false, 1, "stated failure", "", Figures(10, 10, 10, 0)), {}, {"Failure Summary", "passed.\n"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Build(row.verdict);
        m_State.Clear();
        EXPECT_EQ(Engine(row.mode).validateHandshake("TD 7.002"), 0u) << "the script ran";
        for (const char* line : row.lines)
            EXPECT_TRUE(Logged(line)) << line;
        for (const char* line : row.absent)
            EXPECT_FALSE(Logged(line)) << line;
    }
}

// T2 deltas spread past the pass criterion fail the test, though the script passed; at the bound they pass.
TEST_F(TimeSyncHandshake, AT2SpreadPastItsCriterionFails)
{
    for (const int spread : {90, 91}) {
        SCOPED_TRACE(spread);
        Build(StatedVerdict(true, 0, "stated", "", Figures(100, spread, 0)));
        m_State.Clear();
        Engine(TimeSync::BI_HIFI).validateHandshake("TD 7.001");
        EXPECT_EQ(StatusOf("Max(T2 Delta) - Min(T2 Delta) = " + std::to_string(spread) + " ns"),
                  spread > 90 ? TEST_STATUS_FAIL : TEST_STATUS_PASS);
    }
}

TEST_F(TimeSyncHandshake, AWarningTheScriptFoundAndAFailureItCounts)
{
    Variables figures = Figures(10, 10, 10, 1);
    figures["foundWarning"] = "1";
    figures["WarningMessage"] = "TSNOS count lower than expected";
    Build(StatedVerdict(false, 1, "stated failure", "", figures));
    m_State.Clear();
    Engine(TimeSync::BI_HIFI).validateHandshake("TD 7.003");
    EXPECT_EQ(StatusOf("\nTSNOS count lower than expected"), TEST_STATUS_WARNING);
    EXPECT_EQ(StatusOf("Bi-Directional UFP TSNOS TSPacketInterval Handshake Failures: 1"), TEST_STATUS_ERROR);
    EXPECT_EQ(StatusOf("Trace Verification Script Failed"), TEST_STATUS_FAIL) << "the failure the analyzer logs";
}

TEST_F(TimeSyncHandshake, ModesWithoutAHandshakeAndAMissingAnalyzer)
{
    Build(StatedVerdict(true, 0, "stated", "", Figures(1, 1, 1)));
    EXPECT_EQ(ThrownText([&] { Engine(TimeSync::ENHANCED_UNI_HIFI).validateHandshake("x"); }),
              "Internal Error: validateHandshake: Not for Enhanced Uni-Directional Mode");
    EXPECT_EQ(ThrownText([&] { Engine(TimeSync::TMU_OFF).validateHandshake("x"); }),
              "Internal Error: validateHandshake: Invalid TMU Mode");
    EXPECT_FALSE(m_engine->m_analyzerInitialized) << "thrown before the analyzer is touched";
}

TEST_F(TimeSyncHandshake, WithoutAnAnalyzerTheCaptureCannotStart)
{
    Build({}, {}, false);
    m_State.Clear();
    EXPECT_EQ(Engine(TimeSync::BI_HIFI).validateHandshake("TD 7.004"), TEST_STATUS_FAIL);
    EXPECT_EQ(StatusOf("Unexpected analyzer error: Could not start analyzer capture."), TEST_STATUS_FAIL);
    m_State.Clear();
    Engine(TimeSync::ENHANCED_UNI_HIFI).validateEnhancedHandshake("TD 7.005");
    EXPECT_EQ(StatusOf("Analyzer is not connected, skipping Protocol Checks."), TEST_STATUS_ABORT);
}

TEST_F(TimeSyncHandshake, EnhancedChecksAndTheirSummaries)
{
    Variables counters;
    for (const char* name :
         {"numInversedBidirectionalDFPTimingFailures", "numAdaptiveUnidirectionalDFPFollowUpTimingFailures",
          "numFollowUpHeaderFailures", "numAdaptiveUnidirectionalTd1Td2Failures", "numSleepCyclesNFailures",
          "numInversedBidirectionalDeltaTd2Failures", "numReplenishThresholdFailures"})
        counters[name] = "3";
    for (const char* name : {"numInversedBidirectionalDFPFollowUpTimingFailures", "numInversedBidirectionalS2UFailures",
                             "numAdaptiveUnidirectionalS2UFailures", "numInversedBidirectionalDeltaTd1Failures",
                             "numAdaptiveUnidirectionalTd1Failures", "numReplenishTimeoutFailures", "numCL0TimeFailure"})
        counters[name] = "0";
    Build({}, StatedVerdict(false, 7, "stated failure", "", counters));
    TimeSync& engine = Engine(TimeSync::ENHANCED_UNI_HIFI);
    engine.initAnalyzer();
    ASSERT_EQ(engine.startAnalyzerCapture(), 0u);
    EXPECT_EQ(engine.startAnalyzerCapture(), 0u) << "running already";
    m_State.Clear();
    engine.validateEnhancedHandshake("TD 7.006");
    EXPECT_TRUE(Logged("Waiting 250 ms to ensure complete capture..."));
    const std::vector<std::string> lines = Lines();
    std::vector<std::string> summary;
    for (const std::string& line : lines)
        if (line.find("Summary") != std::string::npos || line.find("Failures: 3") != std::string::npos)
            summary.push_back(line);
    EXPECT_EQ(summary, (std::vector<std::string>{"\nProtocol Check #6 Failure Summary:",
                                                 "Inversed Bi-Directional DFP TSNOS Timing Failures: 3",
                                                 "Adaptive Uni-Directional DFP Follow-Up Timing Failures: 3",
                                                 "\nProtocol Check #7 Failure Summary:",
                                                 "DFP Follow-Up Header Failures: 3",
                                                 "Inversed Bi-Directional Delta Td2 Failures: 3",
                                                 "Adaptive Uni-Directional Td1 == Td2 Failures: 3",
                                                 "DFP Follow-Up SleepCycleN Failures: 3",
                                                 "\nProtocol Check #8 Failure Summary:",
                                                 "ReplenishN Handshakes Failures: 3"}));
    EXPECT_FALSE(engine.m_captureRunning);
    EXPECT_FALSE(engine.stopAnalyzerCapture("again")) << "nothing to stop";
}

TEST_F(TimeSyncHandshake, EnhancedChecksPassOrFindNoTrace)
{
    Build({}, StatedVerdict(true, 0, "stated", "", {}));
    TimeSync& engine = Engine(TimeSync::ENHANCED_UNI_HIFI);
    engine.initAnalyzer();
    ASSERT_EQ(engine.startAnalyzerCapture(), 0u);
    engine.validateEnhancedHandshake("TD 7.007");
    EXPECT_TRUE(Logged("\nProtocol check passed\n"));

    // The analyzer stopped recording behind the engine's back: there is no trace to check.
    ASSERT_EQ(engine.startAnalyzerCapture(), 0u);
    engine.m_analyzer->m_primaryRecording = false;
    m_State.Clear();
    engine.validateEnhancedHandshake("TD 7.008");
    EXPECT_EQ(StatusOf("Failed to get trace from analyzer. Protocol Checks were not run."), TEST_STATUS_ABORT);
    EXPECT_FALSE(Logged("Running Protocol Checks"));

    // Another mode with a capture running is refused.
    ASSERT_EQ(engine.startAnalyzerCapture(), 0u);
    engine.setTMUModeConfiguration(TimeSync::BI_HIFI);
    EXPECT_EQ(ThrownText([&] { engine.validateEnhancedHandshake("x"); }),
              "Internal Error: validateEnhancedHandshake not for validating any TMU Mode other than Enhanced "
              "Uni-Directional (In Bi-Directional HiFi mode)");
    EXPECT_EQ(engine.closeAnalyzer(), 0u);
    EXPECT_FALSE(engine.m_analyzerInitialized);
    EXPECT_EQ(engine.m_analyzer, nullptr);
    EXPECT_EQ(engine.closeAnalyzer(), 0u) << "nothing to close";
    engine.closeAnalyzerScriptEngineOnly();
}

} // namespace
