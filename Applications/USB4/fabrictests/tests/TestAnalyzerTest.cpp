// The test analyzer against the bench's analyzer server: initialisation by
// usage, recording options and recording, properties, release.
#include "AnalyzerBench.h"

#include "fabrictests/procedures/TestAnalyzer.h"

#include "benchsim/fabric/FabricSpec.h"
#include "groundwork/Clock.h"

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace analyzerbench;

// Every test starts on the bench that AnalyzerComputer() describes, which has no secondary unit. A
// test that needs another computer calls Install again and replaces it.
class TestAnalyzerOnBench : public AnalyzerTest
{
protected:
    TestAnalyzerOnBench() { Install(AnalyzerComputer()); }
};

TEST_F(TestAnalyzerOnBench, WithoutAnAnalyzerNothingIsCalled)
{
    TestAnalyzer analyzer(ANALYZER_LECROY);
    // ANALYZER_NONE makes initialisation return false without logging a single line, so a caller
    // can't tell from the log that it was skipped.
    EXPECT_FALSE(analyzer.initializeAnalyzer(ANALYZER_NONE, REPORT_ANALYZER_FAILURE));
    EXPECT_TRUE(Lines().empty());
    // With no analyzer, each later call has to cope on its own: start and stop return false, the
    // packet count is 0 with an ABORT line, and release can still be called. The recording options
    // path stays empty because start gives up before it keeps one.
    EXPECT_FALSE(analyzer.startAnalyzer(kRecording, {}, ANALYZER_PRIMARY));
    EXPECT_EQ(analyzer.getPacketsCount(ANALYZER_PRIMARY), 0);
    EXPECT_EQ(StatusOf("Could not get packet count, because the Protocol Analyzer was not connected."),
              TEST_STATUS_ABORT);
    EXPECT_FALSE(analyzer.stopAnalyzerAndInitTrace("trace", false, ANALYZER_PRIMARY));
    analyzer.releaseAnalyzer();
    EXPECT_TRUE(analyzer.m_recordingOptionsPath.empty());
}

TEST_F(TestAnalyzerOnBench, TheUsageSaysWhichUnitsMustBeThere)
{
    {
        TestAnalyzer analyzer(ANALYZER_LECROY);
        EXPECT_TRUE(analyzer.initializeAnalyzer(ANALYZER_BETWEEN_UNITS, REPORT_ANALYZER_FAILURE));
        // A second initialisation is accepted even with a different usage, and only logs that the
        // analyzer is already there. The third call shows that this shortcut does not hide a unit
        // that the new usage needs and the bench lacks.
        EXPECT_TRUE(analyzer.initializeAnalyzer(ANALYZER_EXERCISER, REPORT_ANALYZER_FAILURE));
        EXPECT_TRUE(Logged("Protocol Analyzer is already initialized."));
        EXPECT_FALSE(analyzer.initializeAnalyzer(ANALYZER_PRIMARY_AND_SECONDARY, REPORT_ANALYZER_FAILURE))
            << "no secondary unit";
        analyzer.releaseAnalyzer();
    }
    // The first analyzer is released and out of scope before the computer under it is replaced.
    // Passing true adds the secondary unit, so the usage refused above now succeeds.
    Install(AnalyzerComputer(true));
    TestAnalyzer analyzer(ANALYZER_LECROY);
    EXPECT_TRUE(analyzer.initializeAnalyzer(ANALYZER_PRIMARY_AND_SECONDARY, REPORT_ANALYZER_FAILURE));
    analyzer.releaseAnalyzer();
}

TEST_F(TestAnalyzerOnBench, OptionsAreAppliedOnceForAPath)
{
    TestAnalyzer analyzer(ANALYZER_LECROY);
    ASSERT_TRUE(analyzer.initializeAnalyzer(ANALYZER_BETWEEN_UNITS, REPORT_ANALYZER_FAILURE));
    int rounds = 0;
    // The callback runs once per waiting round while VBus comes back after a load, so its count
    // shows whether options were loaded: 6500 / 500 = 13 rounds.
    EXPECT_TRUE(analyzer.startAnalyzer(kRecording, [&] { ++rounds; }, ANALYZER_PRIMARY));
    EXPECT_EQ(rounds, 13) << "6500 ms in rounds of 500 ms";
    EXPECT_TRUE(analyzer.m_primaryRecording);
    EXPECT_TRUE(Logged("Waiting 6500 ms for VBus to reconnect after loading Analyzer Recording Options..."));

    // The path equals the one already applied, so there is no load, no wait and no callback, and
    // the total stays at 13. Recording does not have to be stopped before this second start.
    EXPECT_TRUE(analyzer.startAnalyzer(kRecording, [&] { ++rounds; }, ANALYZER_PRIMARY));
    EXPECT_EQ(rounds, 13) << "the same path: no second load";
    EXPECT_EQ(Count("Loading Recording Options on Analyzer..."), 1u);

    // A different path forces a new load and replaces the remembered one. An empty callback is
    // accepted for the wait.
    EXPECT_TRUE(analyzer.startAnalyzer(kOtherRecording, {}, ANALYZER_PRIMARY));
    EXPECT_EQ(Count("Loading Recording Options on Analyzer..."), 2u);
    EXPECT_EQ(analyzer.m_recordingOptionsPath.std_string(), kOtherRecording);

    // Stopping succeeds only while the unit's recording flag is set. The first stop clears
    // m_primaryRecording, so the same call straight after it returns false.
    EXPECT_TRUE(analyzer.stopAnalyzerAndInitTrace("fabric trace", false, ANALYZER_PRIMARY));
    EXPECT_FALSE(analyzer.m_primaryRecording);
    EXPECT_FALSE(analyzer.stopAnalyzerAndInitTrace("fabric trace", false, ANALYZER_PRIMARY)) << "not recording";
    EXPECT_FALSE(analyzer.stopAnalyzerAndInitTrace("fabric trace", false, static_cast<EAnalyzerToUse>(2)));
    analyzer.releaseAnalyzer();
    // Release also drops the mark that options were applied.
    EXPECT_FALSE(analyzer.m_recordingOptionsApplied);
}

TEST_F(TestAnalyzerOnBench, StartingWithoutOptionsIsAnInternalError)
{
    TestAnalyzer analyzer(ANALYZER_LECROY);
    ASSERT_TRUE(analyzer.initializeAnalyzer(ANALYZER_BETWEEN_UNITS, REPORT_ANALYZER_FAILURE));
    // This overload takes no path and relies on options loaded by an earlier start. Initialisation
    // alone loads none, so the call is refused with an ERROR line.
    EXPECT_FALSE(analyzer.startAnalyzer(ANALYZER_PRIMARY));
    EXPECT_EQ(StatusOf("Internal Error: Tried to start analyzer without loading any recording options."),
              TEST_STATUS_ERROR);
    // The file is checked before recording starts, and the log names the full path that could not
    // be opened.
    EXPECT_FALSE(analyzer.startAnalyzer(kLecroy + "missing.rec", {}, ANALYZER_PRIMARY));
    EXPECT_TRUE(Logged("Can't access recording file \"" + kLecroy + "missing.rec\", please check Quorren installation."));
    analyzer.releaseAnalyzer();
}

TEST_F(TestAnalyzerOnBench, TheBackgroundCheckNeedsATraceWithEnoughPackets)
{
    TestAnalyzer analyzer(ANALYZER_LECROY);
    ASSERT_TRUE(analyzer.initializeAnalyzer(ANALYZER_BETWEEN_UNITS, REPORT_ANALYZER_FAILURE));
    // Nothing was started, so there is no trace to count: the result is false and the status
    // ABORT, not a failed check.
    EXPECT_FALSE(analyzer.stopAnalyzerAndRunBackgroundCheck(AN_HOST_DFP1, "idle", true, ANALYZER_PRIMARY));
    EXPECT_EQ(StatusOf("Failed to get trace from analyzer. Cannot run Protocol Background Check."), TEST_STATUS_ABORT);

    // Nothing happened on the bench while it recorded.
    ASSERT_TRUE(analyzer.startAnalyzer(kRecording, {}, ANALYZER_PRIMARY));
    // The call returns true although the check fails. The return value does not carry the verdict,
    // which is found in the logged statuses: a WARNING for the low count, then a FAIL for the
    // check itself.
    EXPECT_TRUE(analyzer.stopAnalyzerAndRunBackgroundCheck(AN_HOST_DFP1, "idle", true, ANALYZER_PRIMARY));
    EXPECT_EQ(StatusOf("Packets count in trace is low, this could indicate recording misconfiguration."),
              TEST_STATUS_WARNING);
    EXPECT_EQ(StatusOf("Too few packets were captured in the trace to do the Protocol Background Check."),
              TEST_STATUS_FAIL);
    EXPECT_FALSE(Logged("Protocol General Traffic Test Passed"));

    // The previous stop ended the recording, so a new one is needed. With false as the third
    // argument the same shortage of packets is logged as OK instead of FAIL.
    ASSERT_TRUE(analyzer.startAnalyzer(kRecording, {}, ANALYZER_PRIMARY));
    EXPECT_TRUE(analyzer.stopAnalyzerAndRunBackgroundCheck(AN_HOST_DFP1, "idle", false, ANALYZER_PRIMARY));
    EXPECT_TRUE(Logged("Too few packets were captured in the trace to do the Protocol Background Check - OK"));
    analyzer.releaseAnalyzer();
}

// Two units, one on a live link and one on a link whose cable is out, each checked in turn: each
// check counts its own unit's trace, so the unit on the idle link fails alone, whichever it is.
//   [Host]
//   1 |      3 :   (cable out)
//  [Device] [Device]
TEST_F(TestAnalyzerOnBench, EachUnitsBackgroundCheckCountsItsOwnTrace)
{
    const std::vector<std::uint8_t> live{1};
    const std::vector<std::uint8_t> idle{3};
    for (const EAnalyzerToUse idleUnit : {ANALYZER_SECONDARY, ANALYZER_PRIMARY}) {
        SCOPED_TRACE(idleUnit == ANALYZER_PRIMARY ? "the primary on the idle link" : "the secondary on the idle link");
        // The counts below expect exactly 1 in each round, so lines from the round before must not
        // remain.
        m_State.Clear();
        AnalyzerSetup setup = AnalyzerComputer(true);
        setup.units[ANALYZER_PRIMARY].link = idleUnit == ANALYZER_PRIMARY ? idle : live;
        setup.units[ANALYZER_SECONDARY].link = idleUnit == ANALYZER_SECONDARY ? idle : live;
        // At 100 per ms, the 10 ms sleep below gives the live link 100 x 10 = 1000, while the
        // unplugged link carries nothing.
        setup.linkTrafficPerMs = 100;
        setup.linkTrafficWhy = "A live link's own traffic.";
        // The live unit's check gets past the packet count and goes on to its script, so the
        // script file and a passing verdict for it must both be on the bench.
        setup.files[kLecroy + "verifyTransportLayerPackets.vse"] = "script";
        setup.scriptVerdicts["verifyTransportLayerPackets.vse"] = {true, 0, "Not decoded here."};
        fabric::LinkSpec unplugged;
        unplugged.plugged = false;
        BenchBuilder builder;
        // The last argument pulls the cable at the host's adapter 3, the link that idle names.
        builder.host().device(0, 1).device(0, 3, fabric::RouterSpec{}, unplugged);
        Install(setup, std::move(builder));

        TestAnalyzer analyzer(ANALYZER_LECROY);
        ASSERT_TRUE(analyzer.initializeAnalyzer(ANALYZER_PRIMARY_AND_SECONDARY, REPORT_ANALYZER_FAILURE));
        // Both units start before the sleep, so they record the same stretch of time and differ
        // only in their link.
        ASSERT_TRUE(analyzer.startAnalyzer(kRecording, {}, ANALYZER_PRIMARY));
        ASSERT_TRUE(analyzer.startAnalyzer(kRecording, {}, ANALYZER_SECONDARY));
        Clock::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(analyzer.stopAnalyzerAndRunBackgroundCheck(AN_HUB_DFP2, "primary", true, ANALYZER_PRIMARY));
        EXPECT_TRUE(analyzer.stopAnalyzerAndRunBackgroundCheck(AN_HUB_DFP2, "secondary", true, ANALYZER_SECONDARY));
        analyzer.releaseAnalyzer();

        // The messages call the primary's trace just "trace" and name the secondary's. With the
        // primary idle, the failure therefore says "trace" and the pass says "on Secondary Trace."
        const std::string idleTrace = idleUnit == ANALYZER_PRIMARY ? "trace" : "secondary trace";
        const std::string liveCheck = idleUnit == ANALYZER_PRIMARY ? "Protocol General Traffic Test Passed on Secondary Trace."
                                                                   : "Protocol General Traffic Test Passed.";
        EXPECT_EQ(StatusOf("Too few packets were captured in the " + idleTrace + " to do the Protocol Background Check."),
                  TEST_STATUS_FAIL);
        EXPECT_EQ(Count("to do the Protocol Background Check."), 1u) << "the live unit's check runs its script";
        EXPECT_TRUE(Logged(liveCheck));
        // The text counted here is the common start of both pass messages, so a count of 1 means
        // that exactly one unit passed.
        EXPECT_EQ(Count("Protocol General Traffic Test Passed"), 1u) << "the idle unit's check does not pass";
    }
}

TEST_F(TestAnalyzerOnBench, Properties)
{
    TestAnalyzer analyzer(ANALYZER_LECROY);
    // 255 is what the speed query returns on failure, so after initialisation any other value
    // counts as a real reading.
    EXPECT_EQ(analyzer.getAnalyzerSpeed(ANALYZER_PRIMARY), 255) << "not initialised";
    EXPECT_EQ(StatusOf("Get Analyzer Speed failed."), TEST_STATUS_ERROR);
    ASSERT_TRUE(analyzer.initializeAnalyzer(ANALYZER_BETWEEN_UNITS, REPORT_ANALYZER_FAILURE));
    EXPECT_NE(analyzer.getAnalyzerSpeed(ANALYZER_PRIMARY), 255);
    EXPECT_NE(analyzer.getVersion(static_cast<ANALYZER_VERSION>(0), ANALYZER_PRIMARY), 0);
    // Category 5 is unknown, so the version is 0 with a WARNING. The line announcing the read is
    // still logged and carries the raw number in place of a name.
    EXPECT_EQ(analyzer.getVersion(static_cast<ANALYZER_VERSION>(5), ANALYZER_PRIMARY), 0);
    EXPECT_TRUE(Logged("Reading Analyzer <Unknown USB Analyzer Version Number category (5)> Version..."));
    EXPECT_EQ(StatusOf("Unrecognized USB Protocol Analyzer Version Type:  version number not found."),
              TEST_STATUS_WARNING);
    analyzer.releaseAnalyzer();
}

} // namespace
