#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "AppStateHarness.h"
#include "conformkit/log/LoggerConsole.h"
#include "SuiteLogRun.h"
#include "conformkit/input/UIUpdate.h"
#include "groundwork/UserAbort.h"

using namespace conformtest;

namespace {

std::size_t LoggerCount(std::string const& text, std::string const& part)
{
    std::size_t count = 0;
    for (auto pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1))
        ++count;
    return count;
}

struct SWriteCase {
    char const* name;
    LOG_TYPE type;
    ELogLevel level;
    ELogLevel verbosity;
    bool actualTest;
    bool shown;
    unsigned aborts, fails, warnings;
    TEST_STATUS running;
};

void PrintTo(SWriteCase const& row, std::ostream* out) { *out << row.name; }

class LoggerWrite : public ::testing::TestWithParam<SWriteCase>
{
};

TEST_P(LoggerWrite, ShowsCountsAndMarksAsTheTableSays)
{
    SWriteCase const& row = GetParam();
    AppStateHarness harness;
    SuiteRun run;
    CAppState::ZelLogVerbosityLevel(row.verbosity);
    run.log->AddTestLog("fn", row.actualTest, false);
    ZelLogger& logger = *CAppState::Log();
    logger.BeginFunction();
    harness.outputter.AllText();

    logger.Write(row.type, row.level, *ZelLogger::GetDefaultFormat(LogTypeStatus(row.type)), "the message %d", 42);

    CTestLog const& log = run.Last();
    EXPECT_EQ(harness.outputter.AllText().find("the message 42") != std::string::npos, row.shown);
    EXPECT_EQ(log.AbortCount(), row.aborts);
    EXPECT_EQ(log.FailureCount(), row.fails);
    EXPECT_EQ(log.WarningCount(), row.warnings);
    EXPECT_EQ(logger.TestStatus(), row.running);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LoggerWrite,
    ::testing::Values(
        SWriteCase{"FailHiddenAtQuietStillMarks", TEST_STATUS_FAIL, Minimal, Quiet, true, false, 0, 0, 0, TEST_STATUS_FAIL},
        SWriteCase{"ErrorShownNeverCounted", TEST_STATUS_ERROR, Minimal, Minimal, true, true, 0, 0, 0, 0},
        SWriteCase{"FailWithWarningCountsOneFail", 0x88000000u, Normal, Normal, true, true, 0, 1, 0, 0x88000000u},
        SWriteCase{"FailOutsideTestCountsFail", TEST_STATUS_FAIL, Minimal, Normal, false, true, 0, 1, 0,
                   TEST_STATUS_FAIL},
        SWriteCase{"FailOutsideTestDiagnosedAtDiagnostic", TEST_STATUS_FAIL, Minimal, Diagnostic, false, true, 0, 1, 1,
                   TEST_STATUS_FAIL},
        SWriteCase{"InvalidBitCountsAbort", 0x10000000u, Normal, Normal, true, true, 1, 0, 0, 0x10000000u},
        SWriteCase{"WarningCounted", TEST_STATUS_WARNING, Low, Low, true, true, 0, 0, 1, TEST_STATUS_WARNING},
        SWriteCase{"WarningAboveVerbosityHidden", TEST_STATUS_WARNING, Low, Minimal, true, false, 0, 0, 0,
                   TEST_STATUS_WARNING},
        SWriteCase{"PrintOnlyNeitherCountedNorMarked", LOG_TYPE_PRINT_ONLY | TEST_STATUS_FAIL, Normal, Normal, true,
                   true, 0, 0, 0, 0},
        SWriteCase{"NotCountedShownButNotMarked", LOG_TYPE_NOT_COUNTED | TEST_STATUS_FAIL, Normal, Normal, true, true,
                   0, 0, 0, 0}),
    [](auto const& info) { return std::string(info.param.name); });

TEST(LoggerWrite, WithoutApplicationStateNothingHappens)
{
    CCommandLineMgr mgr;
    ZelLoggerConsole logger(mgr, nullptr);
    logger.Fail("dropped");
    EXPECT_EQ(logger.TestStatus(), TEST_STATUS_PASS);
}

TEST(LoggerDefaults, LevelsAndFormatsFollowTheStatus)
{
    struct {
        TEST_STATUS status;
        ELogLevel level;
        CFormatInfo const* format;
    } const rows[] = {
        {TEST_STATUS_PASS, Normal, &ZelLogger::m_sDefaultInfoFormat},
        {TEST_STATUS_WARNING, Low, &ZelLogger::m_sBaseUngoodFormat},
        {TEST_STATUS_ERROR, Minimal, &ZelLogger::m_sBadFormat},
        {TEST_STATUS_ABORT, Minimal, &ZelLogger::m_sBadFormat},
        {TEST_STATUS_FAIL, Minimal, &ZelLogger::m_sBadFormat},
        {0xC0000000u, Normal, &ZelLogger::m_sBadFormat},
        {0x10000000u, Normal, &ZelLogger::m_sBadFormat},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.status);
        EXPECT_EQ(ZelLogger::GetDefaultLogVerbosity(row.status), row.level);
        EXPECT_EQ(ZelLogger::GetDefaultFormat(row.status, nullptr), row.format);
    }
}

TEST(LoggerPrepare, AppendsOneLineFeedUnlessAskedNotTo)
{
    struct {
        LOG_TYPE type;
        char const* text;
        char const* expected;
    } const rows[] = {
        {0, "", "\n"},
        {0, "abc", "abc\n"},
        {0, "abc\n", "abc\n"},
        {LOG_TYPE_NO_NEWLINE, "abc", "abc"},
        {LOG_TYPE_NO_NEWLINE, "", ""},
    };
    for (auto const& row : rows)
        EXPECT_EQ(ZelLogger::PrepStatementForOutput(row.type, row.text), row.expected) << row.text;
}

TEST(LoggerPrintLevel, ReadsZelVerbosityLevelAndKeepsTheLastUsableValue)
{
    struct {
        char const* value;
        int level;
    } const steps[] = {
        {"5", 5}, {"7 days", 7}, {"letters", 7}, {"99999999999", 7}, {"  -3", -3}, {"", -3}, {"8", 8},
    };
    CCommandLineMgr mgr;
    for (auto const& step : steps) {
        setenv("ZEL_VERBOSITY_LEVEL", step.value, 1);
        ZelLoggerConsole logger(mgr, nullptr);
        EXPECT_EQ(ZelLogger::DebugLevel(), step.level) << step.value;
    }
    unsetenv("ZEL_VERBOSITY_LEVEL");
}

TEST(LoggerPrintLevel, PrintOnlyLevelsFilterAgainstThePrintLevel)
{
    setenv("ZEL_VERBOSITY_LEVEL", "5", 1);
    AppStateHarness harness;
    unsetenv("ZEL_VERBOSITY_LEVEL");
    ZelLogger& logger = *CAppState::Log();
    logger.PrintOnly(0, "level zero");
    logger.PrintOnly(5, "level five");
    logger.PrintLnOnly(7, "level seven");
    std::string shown = harness.outputter.AllText();
    EXPECT_NE(shown.find("level zero"), std::string::npos);
    EXPECT_NE(shown.find("level five"), std::string::npos);
    EXPECT_EQ(shown.find("level seven"), std::string::npos);
}

struct SLifeCase {
    char const* name;
    std::function<void(ZelLogger&)> body;
    bool returns;
    bool verdict;
    unsigned aborts, fails;
    TEST_STATUS statusBits;
};

void PrintTo(SLifeCase const& row, std::ostream* out) { *out << row.name; }

class LoggerTestLife : public ::testing::TestWithParam<SLifeCase>
{
};

TEST_P(LoggerTestLife, EndsWithTheVerdictAndCounts)
{
    SLifeCase const& row = GetParam();
    AppStateHarness harness;
    SuiteRun run;
    bool verdict = run.Test("Life", row.body, row.returns);
    CTestLog const& log = run.Last();
    EXPECT_EQ(verdict, row.verdict);
    EXPECT_EQ(log.AbortCount(), row.aborts);
    EXPECT_EQ(log.FailureCount(), row.fails);
    EXPECT_EQ(log.TestStatus() & (TEST_STATUS_ABORT | TEST_STATUS_FAIL), row.statusBits);
    EXPECT_EQ(LoggerCount(harness.outputter.AllText(), "Stopping Test Life:"), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LoggerTestLife,
    ::testing::Values(
        SLifeCase{"Pass", [](ZelLogger& l) { l.Info("all good"); }, true, true, 0, 0, 0},
        SLifeCase{"Fail", [](ZelLogger& l) { l.Fail("broken %s", "link"); }, true, false, 0, 1, TEST_STATUS_FAIL},
        SLifeCase{"UncountedFailGetsTestFailed", [](ZelLogger& l) { l.TranslateTestStatus(0x80000000u); }, true, false,
                  0, 1, TEST_STATUS_FAIL},
        SLifeCase{"NeverReturned", [](ZelLogger&) {}, false, false, 1, 1, TEST_STATUS_ABORT | TEST_STATUS_FAIL},
        SLifeCase{"SecondStopOnlyFlushes",
                  [](ZelLogger& l) {
                      l.StopTest(TEST_STATUS_PASS);
                      l.StopTest(TEST_STATUS_FAIL);
                  },
                  true, true, 0, 0, 0}),
    [](auto const& info) { return std::string(info.param.name); });

TEST(LoggerTestLife, UserAbortOnTheRunThreadIsNotCountedAsAFault)
{
    AppStateHarness harness;
    SuiteRun run;
    ZelUserAbort::EnableUserAbort(true);
    bool thrown = false;
    bool verdict = false;
    std::thread runThread([&] {
        verdict = run.Test(
            "Aborted",
            [&](ZelLogger&) {
                ASSERT_TRUE(ZelUserAbort::RequestUserAbort());
                try {
                    FlushOutput(false);
                } catch (ZelUserAbort const&) {
                    thrown = true;
                }
            },
            false);
    });
    runThread.join();
    EXPECT_TRUE(thrown);
    EXPECT_TRUE(verdict);
    EXPECT_EQ(run.Last().AbortCount(), 0u);
    ZelUserAbort::EnableUserAbort(false);
    ZelUserAbort::UserAbortReset();
}

TEST(LoggerTestLife, LogOnlyFailuresShowsAFailingTestInOneEntry)
{
    AppStateHarness harness;
    SuiteRun run;
    CAppState::Log()->EnableLogOnlyFailures(true);
    run.Test("Quiet", [](ZelLogger& l) { l.Info("quiet detail"); });
    std::string passing = harness.outputter.AllText();
    run.Test("Loud", [](ZelLogger& l) { l.Fail("loud detail"); });
    std::string failing = harness.outputter.AllText();
    EXPECT_EQ(passing.find("quiet detail"), std::string::npos);
    EXPECT_NE(passing.find("Duration:"), std::string::npos);
    EXPECT_NE(failing.find("Now Starting Test: Loudloud detail"), std::string::npos);
}

TEST(LoggerStatus, TranslateTestStatusMapsServiceCodes)
{
    AppStateHarness harness;
    ZelLogger& logger = *CAppState::Log();
    EXPECT_EQ(logger.TranslateTestStatus(0x90000000u), TEST_STATUS_FAIL | TEST_STATUS_ABORT);
    logger.InitTestSuite();
    EXPECT_EQ(logger.TranslateTestStatus(0x40000000u), TEST_STATUS_WARNING);
}

} // namespace
