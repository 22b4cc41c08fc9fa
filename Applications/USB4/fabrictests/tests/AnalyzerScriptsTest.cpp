// Verification scripts and exerciser programs through the test analyzer, on
// the bench's analyzer server; the credit checks' parameters and names.
#include "AnalyzerBench.h"

#include "fabrictests/procedures/TestAnalyzer.h"
#include "fabrictests/procedures/VSEParamClass.h"
#include "fabrictests/setup/TransportCommon.h"

#include "benchsim/analyzer/AnalyzerFaults.h"

namespace {

using namespace analyzerbench;

class ScriptsOnBench : public AnalyzerTest
{
protected:
    ScriptsOnBench()
    {
        AnalyzerSetup setup = AnalyzerComputer();
        setup.files[kLecroy + "TD.4.001.vse"] = "script";
        for (const char* script : {"TD.4.002.vse", "TD.4.003.vse", "TD.4.004.vse"})
            setup.files[kLecroy + script] = "script";
        setup.scriptVerdicts = {{"TD.4.001.vse", {true, 0, ""}},
                                {"TD.4.002.vse", {false, 3, "Lane 1 was not in CL0."}},
                                {"TD.4.003.vse", {false, 20, "Twenty.", "5_1_2_1_1"}},
                                {"TD.4.004.vse", {false, 21, "Too many.", "9_9_9"}}};
        Install(setup);
        EXPECT_TRUE(m_Analyzer.initializeAnalyzer(ANALYZER_BETWEEN_UNITS, REPORT_ANALYZER_FAILURE));
        EXPECT_TRUE(m_Analyzer.startAnalyzer(kRecording, {}, ANALYZER_PRIMARY));
        EXPECT_TRUE(m_Analyzer.stopAnalyzerAndInitTrace("trace", false, ANALYZER_PRIMARY));
    }
    ~ScriptsOnBench() override
    {
        m_Analyzer.stopExerciser(ANALYZER_PRIMARY);
        m_Analyzer.releaseScriptEngine(ANALYZER_PRIMARY);
        m_Analyzer.releaseAnalyzer();
    }

    TestAnalyzer m_Analyzer{ANALYZER_LECROY};
};

TEST_F(ScriptsOnBench, APassingScriptReadsNoResults)
{
    VSEParamClass params;
    params.Add("hopID", 8);
    EXPECT_TRUE(m_Analyzer.runScriptForTest(AN_HOST_DFP1, "TD.4.001.vse", &params, ANALYZER_PRIMARY));
    EXPECT_TRUE(m_Analyzer.m_scriptEngineLoaded);
    EXPECT_FALSE(Logged("Trace Verification Script Failed"));
    m_Analyzer.releaseScriptEngine(ANALYZER_PRIMARY);
    EXPECT_FALSE(m_Analyzer.m_scriptEngineLoaded);
    m_Analyzer.releaseScriptEngine(ANALYZER_PRIMARY);
}

TEST_F(ScriptsOnBench, AFailingScriptIsLoggedAsAFailure)
{
    EXPECT_FALSE(m_Analyzer.runScriptForTest(AN_HOST_DFP1, "TD.4.002.vse", nullptr, ANALYZER_PRIMARY));
    EXPECT_EQ(StatusOf("Trace Verification Script Failed: \n"), TEST_STATUS_FAIL);
}

TEST_F(ScriptsOnBench, ARequirementNamedByTheScriptIsFailed)
{
    EXPECT_FALSE(m_Analyzer.runScriptForTest(AN_DEV_UFP1, "TD.4.003.vse", nullptr, ANALYZER_PRIMARY));
    EXPECT_EQ(StatusOf("Trace Verification Script Failed: \nTwenty."), TEST_STATUS_ERROR)
        << "counted once, through the requirement";
    EXPECT_EQ(StatusOf("USB4: 5.1.2.1.1"), TEST_STATUS_FAIL);
}

TEST_F(ScriptsOnBench, ManyFailuresAndAnUnknownRequirement)
{
    EXPECT_FALSE(m_Analyzer.runScriptForTest(AN_HOST_DFP1, "TD.4.004.vse", nullptr, ANALYZER_PRIMARY));
    EXPECT_TRUE(Logged("Trace Verification Script Failed: \nCheck Trace for Errors (Found 21 Failures)"));
    EXPECT_EQ(StatusOf("Test failed.  Check trace for errors (9_9_9)"), TEST_STATUS_FAIL);
}

TEST_F(ScriptsOnBench, AMissingScriptFailsItsInit)
{
    EXPECT_FALSE(m_Analyzer.runScriptForTest(AN_HOST_DFP1, "missing.vse", nullptr, ANALYZER_PRIMARY));
    EXPECT_EQ(StatusOf("Can't access script \""), TEST_STATUS_ERROR);
    EXPECT_EQ(StatusOf("Verification Script Engine Init Failed. Check script file"), TEST_STATUS_FAIL);
}

TEST_F(ScriptsOnBench, WithoutTheUnitTheScriptIsNotRun)
{
    EXPECT_FALSE(m_Analyzer.runScriptForTest(AN_HOST_DFP1, "TD.4.001.vse", nullptr, ANALYZER_SECONDARY));
    EXPECT_EQ(StatusOf("Analyzer Script was not run since secondary analyzer is not connected."), TEST_STATUS_ABORT);
}

TEST_F(ScriptsOnBench, ResultMessagesBecomeRequirements)
{
    EXPECT_EQ(m_Analyzer.convertVSEMessageToAssertion("5_1_2_1_1"),
              TestAnalyzer::VSEResultMessageToAssertion.at("5_1_2_1_1"));
    EXPECT_THROW(m_Analyzer.convertVSEMessageToAssertion("9_9_9"), std::out_of_range);
}

TEST_F(ScriptsOnBench, ExerciserPrograms)
{
    EXPECT_FALSE(m_Analyzer.startExerciser(kLecroy + "missing.usb4g", ANALYZER_PRIMARY));
    EXPECT_TRUE(Logged("Can't access exerciser file \"" + kLecroy + "missing.usb4g\", please check Quorren installation."));
    EXPECT_FALSE(m_Analyzer.m_exerciserRunning);

    EXPECT_TRUE(m_Analyzer.startExerciser(kProgram, ANALYZER_PRIMARY));
    EXPECT_TRUE(m_Analyzer.m_exerciserRunning);
    int spent = 0, tag = 0, done = 0;
    // The first value goes to the analyzer side as it is: there, the time the wait may take.
    m_Analyzer.waitForExerciserPauseTag(1000, spent, tag, done, ANALYZER_PRIMARY);
    EXPECT_NE(done, 0);
    EXPECT_TRUE(Logged("Exerciser script progressed to tag(1)"));
    m_Analyzer.resumeExerciser(ANALYZER_PRIMARY);
    EXPECT_TRUE(m_Analyzer.waitForExerciserIdle(1000, ANALYZER_PRIMARY));
    m_Analyzer.stopExerciser(ANALYZER_PRIMARY);
    EXPECT_FALSE(m_Analyzer.m_exerciserRunning);

    EXPECT_TRUE(m_Analyzer.waitForExerciserIdle(10, ANALYZER_SECONDARY)) << "nothing to wait for";
    EXPECT_EQ(ThrownText([&] { m_Analyzer.startExerciserAndWait(kProgram, 10, ANALYZER_SECONDARY); }),
              "Internal error - starting secondary exerciser");
}

TEST_F(ScriptsOnBench, AnIdleWaitThatFailsIsNotIdle)
{
    ASSERT_TRUE(m_Analyzer.startExerciser(kProgram, ANALYZER_PRIMARY));
    TheBench().faults().turnOn(analyzerfaults::kErrorReply);
    EXPECT_FALSE(m_Analyzer.waitForExerciserIdle(1000, ANALYZER_PRIMARY));
    TheBench().faults().turnOff(analyzerfaults::kErrorReply);
}

TEST(TransportCommonNames, FlowControlModes)
{
    EXPECT_EQ(TransportCommon::getFlowControlString(FLOW_CONTROL_DISABLED).std_string(), "Flow Control Disabled");
    EXPECT_EQ(TransportCommon::getFlowControlString(FLOW_CONTROL_RESTRICTED_SHARED).std_string(),
              "Restricted Shared Flow Control");
    EXPECT_EQ(ThrownText([] { TransportCommon::getFlowControlString(static_cast<FLOW_CONTROL>(4)); }),
              "getFlowControlString: Invalid Flow Control Parameter passed in: 4");
}

} // namespace
