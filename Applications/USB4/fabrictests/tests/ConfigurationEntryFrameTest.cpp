// The entry frame of the configuration-layer tests, with steps of the test's own: the clean-up
// guard's flags from the analyzer usage, what escapes the steps turned into log lines after the
// steps' own objects are gone, the test stopped once (never when the user aborts), a set-up the
// exerciser frame refuses, and a verdict that only fail and abort lines turn false.
//
//   [Host]  version 2        analyzer computer with one unit; the exerciser plays the device
//     1 |  Gen 3
//   [Device]  version 2
#include "SuiteLogRun.h"
#include "TestsBench.h"

#include "fabrictests/configuration_layer/TestEntryFrame.h"
#include "fabrictests/core/TestCleaners.h"
#include "tracelink/common/AnalyzerTypes.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "groundwork/DoThrow.h"
#include "groundwork/UserAbort.h"
#include "groundwork/ZelException.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>

using namespace analyzerbench;

namespace {

constexpr const char* kFrameTitle = "TD 6.900 Frame Test";
constexpr const char* kFrameNumber = "TD 6.900";
constexpr const char* kStepsObjectGone = "The steps' own object is gone.";
constexpr const char* kVerboseNotice = "Verbose application output is turned on.";

// Logs when the steps' scope is left, however it is left.
struct StepsObject
{
    ~StepsObject() { CAppState::Log()->Info(kStepsObjectGone); }
};

enum class Escape
{
    Status,
    RunTime,
    Standard,
    UserAbort,
};

void Throw(Escape escape)
{
    StepsObject object;
    switch (escape) {
    case Escape::Status:
        throw TEST_STATUS{TEST_STATUS_ERROR};
    case Escape::RunTime:
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "The steps ran into %s.", "a run-time failure");
    case Escape::Standard:
        throw std::runtime_error("The steps ran into a standard failure.");
    case Escape::UserAbort:
        throw ZelUserAbort();
    }
}

class ConfigurationEntryFrame : public TestsOnBench
{
protected:
    ConfigurationEntryFrame()
    {
        AnalyzerSetup setup = AnalyzerComputer();
        setup.exerciser = {1};
        // The generation file as the exerciser frame writes it, before it does.
        setup.files[kExerciser + "TestConfiguration.ginc"] = std::string(176, ' ');
        BenchBuilder builder;
        builder.host().version(2).device(0, 1).version(2);
        Bench(kGen3Unit, setup, std::move(builder));
    }

    // One call as the engine makes it, in a suite log of its own so that the test's stop is
    // logged; true when the call returned, with the frame's verdict in `verdict`.
    bool Call(const std::function<bool()>& test, bool& verdict)
    {
        m_State.Clear();
        conformtest::SuiteRun run("Configuration Layer");
        m_State.SetVerbosity(Verbose);
        bool returned = false;
        run.Call(kFrameTitle, true, [&](ZelLogger&) {
            try {
                verdict = test();
                returned = true;
            } catch (const ZelUserAbort&) {
                m_StopsBeforeTheEngine = Stops();
            }
        });
        return returned;
    }
    std::size_t Stops() const { return Count(std::string("Stopping Test ") + kFrameTitle); }
    // Where the first line holding the text is, or the number of lines.
    std::size_t IndexOf(const std::string& text) const
    {
        const std::vector<std::string> lines = Lines();
        return static_cast<std::size_t>(
            std::find_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; }) -
            lines.begin());
    }

    static bool RunAnalyzer(AnalyzerUsageType usage, const std::function<void(AnalyzerFrame&)>& steps)
    {
        return RunAnalyzerTest({kFrameTitle, kFrameNumber}, AN_HOST_DFP1, usage, steps);
    }
    static bool RunExerciser(SETUP_TYPE setup, const std::function<void(ExerciserFrame&)>& steps)
    {
        return RunExerciserFrame({kFrameTitle, kFrameNumber, {EX_HOST_DFP1}}, nullptr, 1, setup, steps);
    }

    std::size_t m_StopsBeforeTheEngine = 0;
};

struct UsageRow
{
    AnalyzerUsageType usage;
    bool stopAnalyzer;
    bool stopExerciser;
    bool starts;
};

TEST_F(ConfigurationEntryFrame, TheUsageSetsTheGuardAndTheAnalyzerStart)
{
    const UsageRow rows[] = {
        {ANALYZER_BETWEEN_UNITS, true, false, true},
        {ANALYZER_EXERCISER, true, true, false},
        {ANALYZER_NONE, false, false, false},
    };
    for (const UsageRow& row : rows) {
        SCOPED_TRACE("usage " + std::to_string(row.usage));
        bool verdict = false;
        CTestCleanerAnalyzer* guard = nullptr;
        ASSERT_TRUE(Call(
            [&] {
                return RunAnalyzer(row.usage, [&](AnalyzerFrame& frame) {
                    guard = &frame.guard;
                    EXPECT_EQ(frame.guard.m_stopAnalyzer, row.stopAnalyzer);
                    EXPECT_EQ(frame.guard.m_stopExerciser, row.stopExerciser);
                    EXPECT_EQ(std::string(frame.guard.m_testName.get()), kFrameNumber);
                    frame.startAnalyzer(CSafeString(kRecording.c_str()), true);
                });
            },
            verdict));
        EXPECT_TRUE(verdict) << Failures();
        EXPECT_NE(guard, nullptr);
        EXPECT_EQ(Logged("Starting Analyzer."), row.starts);
        // The guard saves what was recorded under the test number.
        EXPECT_EQ(Logged(std::string("Saving trace as \"") + kFrameNumber), row.starts);
        EXPECT_TRUE(Logged(kVerboseNotice));
        EXPECT_EQ(Stops(), 1u);
    }
}

TEST_F(ConfigurationEntryFrame, WhatEscapesTheStepsIsLoggedAfterTheirObjects)
{
    struct Row
    {
        const char* name;
        Escape escape;
        bool exerciser;
        const char* line;
        TEST_STATUS status;
    };
    const Row rows[] = {
        {"status, analyzer", Escape::Status, false, "Test aborted due to error.", TEST_STATUS_ERROR | TEST_STATUS_ABORT},
        {"status, exerciser", Escape::Status, true, "Test aborted due to error.", TEST_STATUS_ERROR | TEST_STATUS_ABORT},
        // The analyzer frame keeps the exception's own status, the exerciser frame fails it.
        {"run-time, analyzer", Escape::RunTime, false, "The steps ran into a run-time failure.", TEST_STATUS_ABORT},
        {"run-time, exerciser", Escape::RunTime, true, "The steps ran into a run-time failure.", TEST_STATUS_FAIL},
        {"standard, analyzer", Escape::Standard, false, "The steps ran into a standard failure.", TEST_STATUS_ABORT},
        {"standard, exerciser", Escape::Standard, true, "The steps ran into a standard failure.", TEST_STATUS_FAIL},
        {"user abort, analyzer", Escape::UserAbort, false, nullptr, 0},
        {"user abort, exerciser", Escape::UserAbort, true, nullptr, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_StopsBeforeTheEngine = 0;
        bool verdict = true;
        const bool returned = Call(
            [&] {
                return row.exerciser ? RunExerciser(EX_HOST_DFP1, [&](ExerciserFrame&) { Throw(row.escape); })
                                     : RunAnalyzer(ANALYZER_NONE, [&](AnalyzerFrame&) { Throw(row.escape); });
            },
            verdict);
        EXPECT_TRUE(Logged(kStepsObjectGone));
        EXPECT_FALSE(Logged("Test Finished."));
        if (row.line == nullptr) {
            EXPECT_FALSE(returned) << "the user abort leaves the test for the engine";
            EXPECT_EQ(m_StopsBeforeTheEngine, 0u);
            continue;
        }
        ASSERT_TRUE(returned);
        EXPECT_FALSE(verdict);
        EXPECT_EQ(StatusOf(row.line), row.status);
        EXPECT_LT(IndexOf(kStepsObjectGone), IndexOf(row.line)) << "the clean-up runs first";
        EXPECT_TRUE(Logged("skipping test steps"));
        EXPECT_EQ(Stops(), 1u);
    }
}

TEST_F(ConfigurationEntryFrame, OnlyErrorsAndWarningsPass)
{
    for (const bool exerciser : {false, true}) {
        SCOPED_TRACE(exerciser ? "exerciser frame" : "analyzer frame");
        const auto steps = [] {
            CAppState::Log()->Error("An error line.");
            CAppState::Log()->Warning("A warning line.");
        };
        bool verdict = false;
        ASSERT_TRUE(Call(
            [&] {
                return exerciser ? RunExerciser(EX_HOST_DFP1, [&](ExerciserFrame&) { steps(); })
                                 : RunAnalyzer(ANALYZER_NONE, [&](AnalyzerFrame&) { steps(); });
            },
            verdict));
        EXPECT_TRUE(verdict);
        EXPECT_EQ(StatusOf("An error line."), TEST_STATUS_ERROR);
        EXPECT_EQ(Logged("Test Finished."), exerciser);
        EXPECT_EQ(Stops(), 1u);
    }
}

TEST_F(ConfigurationEntryFrame, TheExerciserFrameRefusesASetupAfterWritingTheGeneration)
{
    const std::string generation = kExerciser + "TestConfiguration.ginc";
    const std::string before = RemoteFile(generation);
    bool ran = false;
    bool verdict = true;
    ASSERT_TRUE(Call([&] { return RunExerciser(EX_HUB_DFP1, [&](ExerciserFrame&) { ran = true; }); }, verdict));
    EXPECT_FALSE(verdict);
    EXPECT_FALSE(ran);
    EXPECT_NE(RemoteFile(generation), before) << "the generation is written before the set-up is looked at";
    EXPECT_EQ(StatusOf("Internal error - bad setup type(" + std::to_string(EX_HUB_DFP1) + ")"), TEST_STATUS_FAIL);
    EXPECT_EQ(Stops(), 1u);
}

} // namespace
