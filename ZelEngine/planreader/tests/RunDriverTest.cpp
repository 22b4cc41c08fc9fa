#include <gtest/gtest.h>

#include <QProcess>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "conformkit/state/AppSettings.h"
#include "planreader/CallTree.h"
#include "EngineHarness.h"
#include "SandboxHome.h"
#include "ShellSignals.h"
#include "SmallTmpfs.h"
#include "WithoutPermissionOverride.h"
#include "planreader/TestSuiteState.h"
#include "groundwork/UserAbort.h"
#include "groundwork/ZelException.h"

namespace
{

using plantest::EngineHarness;

const std::string kPass = "<x:Function name=\"Fixture_Pass\" type=\"PassFailTest\"/>";
const std::string kRunDriverFail = "<x:Function name=\"Fixture_Fail\" type=\"PassFailTest\"/>";

void UseLockFile(const std::string& path)
{
    CAppState::AppSettings()->UpdateAppSetting("runtime/LockFileName", path, ScopeUserApplication);
}

std::string LockPath()
{
    return (benchtest::SandboxHome() / "engineLock.txt").string();
}

struct SRunCase {
    const char* name;
    ETestSuiteMode mode;
    ETestSuiteExecutionType type;
    bool hasTests;
    std::string group;
    bool abort;
    const char* title;
    const char* reportPart;
    EUIEmphasis emphasis;
};

const SRunCase kRuns[] = {
    {"passing tests", TestSuiteModeNormal, ExecutionTypeNormal, true, kPass, false, "Test suite Passed!", " - Passed",
     EUIEmphasis::None},
    {"failing tests", TestSuiteModeNormal, ExecutionTypeNormal, true, kPass + kRunDriverFail, false, "Test suite Failed!",
     " - Failed", EUIEmphasis::Critical},
    {"no counted tests", TestSuiteModeNormal, ExecutionTypeNormal, false, "<x:Function name=\"Fixture_Noop\"/>", false,
     "Test suite Completed!", " - Completed", EUIEmphasis::None},
    {"debug mode", TestSuiteModeDebug, ExecutionTypeNormal, true, kPass, false, "Test suite Passed!",
     " - Passed - DEBUG", EUIEmphasis::None},
    {"validate only: no test is logged", TestSuiteModeNormal, ExecutionTypeValidate, true, kPass, false,
     "Test suite Validation Completed!", " - Completed", EUIEmphasis::None},
    {"operator abort", TestSuiteModeNormal, ExecutionTypeNormal, true,
     kPass + "<x:Function name=\"Fixture_RequestAbort\"/>" + kPass, true, "Test suite Aborted by user!",
     " - Aborted by user", EUIEmphasis::None},
};

TEST(RunDriver, ResultWordsTitlesAndReportNames)
{
    for (const SRunCase& c : kRuns) {
        SCOPED_TRACE(c.name);
        EngineHarness engine(c.mode, c.type);
        engine.run.reset();
        engine.run = std::make_unique<conformtest::SuiteRun>("Unit Suite", c.hasTests);
        UseLockFile(LockPath());
        auto root = engine.Build(plantest::Suite("<x:Group>" + c.group + "</x:Group>"));
        if (c.mode == TestSuiteModeDebug)
            root->SetSelected(true, SelectOptionDefault);
        TestSuiteState state(QString::fromStdString((benchtest::SandboxHome() / "unit.daduvuvi").string()),
                             eTestSuiteIncluded);
        state.TestSuiteNode(root.get());
        CCallTree driver(&state);
        TEST_STATUS status = TEST_STATUS_FAIL;
        // The run thread is where an operator's abort reaches the suite.
        std::exception_ptr failure;
        std::thread run([&] {
            try {
                status = driver.CallTree();
            } catch (...) {
                failure = std::current_exception();
            }
        });
        run.join();
        ASSERT_EQ(failure, nullptr);
        EXPECT_EQ(status, CAppState::Log()->TestStatus());
        ASSERT_FALSE(engine.prompts.shown.empty());
        EXPECT_EQ(engine.prompts.shown.back(), c.title);
        if (!c.abort) {
            EXPECT_EQ(engine.prompts.emphases.back(), c.emphasis);
        }
        EXPECT_EQ(CAppState::ReportNamePart(), c.reportPart);
        const std::string log = engine.Log();
        EXPECT_NE(log.find("Calling test suite: unit."), std::string::npos);
        EXPECT_NE(log.find("Execution lock released."), std::string::npos);
        EXPECT_NE(log.find("The log file for this test run has been saved to your test system:"), std::string::npos);
    }
}

// Runs the suite on a run thread, as the front ends do, with the report written where the
// driver asks for it.
struct SDrivenRun {
    std::size_t promptsBeforeReport = 0;
    bool stoppedBeforeReport = false;
    std::string report;
};

SDrivenRun DriveWithReport(EngineHarness& engine, const std::string& group, bool reportWritten,
                           const std::function<void()>& atSuiteEnd = {})
{
    UseLockFile(LockPath());
    auto root = engine.Build(plantest::Suite("<x:Group>" + group + "</x:Group>"));
    TestSuiteState state(QString::fromStdString((benchtest::SandboxHome() / "unit.daduvuvi").string()),
                         eTestSuiteIncluded);
    state.TestSuiteNode(root.get());
    CCallTree driver(&state);
    SDrivenRun result;
    driver.WhenSuiteEnds([&] {
        if (atSuiteEnd)
            atSuiteEnd();
        result.promptsBeforeReport = engine.prompts.shown.size();
        result.stoppedBeforeReport = CAppState::TestSuiteLog()->SuiteStopped();
        CAppState::Log()->DumpSummaryCounts();
        CAppState::TestSuiteLog()->CreateReportFile();
        std::ifstream file(CAppState::TestSuiteLog()->GetAbsoluteFileName().get());
        result.report.assign(std::istreambuf_iterator<char>(file), {});
        return reportWritten;
    });
    std::thread run([&] { driver.CallTree(); });
    run.join();
    return result;
}

// The report is written when the suite ends, before the closing prompt, with the suite's own
// stop time; the location message follows only a report that was written.
TEST(RunDriver, ReportIsWrittenBeforeTheClosingPrompt)
{
    for (const bool written : {true, false}) {
        SCOPED_TRACE(written ? "report written" : "report not written");
        EngineHarness engine;
        const SDrivenRun run = DriveWithReport(engine, kPass, written);
        ASSERT_EQ(engine.prompts.shown.size(), run.promptsBeforeReport + 1);
        EXPECT_EQ(engine.prompts.shown.back(), "Test suite Passed!");
        EXPECT_TRUE(run.stoppedBeforeReport);
        EXPECT_NE(run.report.find("<STRONG>RESULT</STRONG>: passed<BR>"), std::string::npos);
        EXPECT_EQ(engine.Log().find("The log file for this test run has been saved") != std::string::npos, written);
    }
}

// Once the suite has ended nothing is left to abort: a request in its clean-up, before the report
// is written, is refused and changes nothing of the run.
TEST(RunDriver, AnAbortAskedForOnceTheSuiteHasEndedIsRefused)
{
    EngineHarness engine;
    // As a front end does for its run.
    ZelUserAbort::EnableUserAbort(true);
    bool refused = false;
    const SDrivenRun run =
        DriveWithReport(engine, kPass, true, [&] { refused = !ZelUserAbort::RequestUserAbort(); });
    EXPECT_TRUE(refused);
    EXPECT_FALSE(ZelUserAbort::UserAbortRequested());
    EXPECT_FALSE(ZelUserAbort::UserAbortSent());
    EXPECT_EQ(engine.prompts.shown.back(), "Test suite Passed!");
    EXPECT_NE(run.report.find("<STRONG>RESULT</STRONG>: passed<BR>"), std::string::npos) << run.report;
}

// An abort while a test runs: the tests before it keep their verdicts, it is aborted, none after
// it is written, and the run's result says aborted.
TEST(RunDriver, AnAbortEndsTheRunWithItsReport)
{
    EngineHarness engine;
    const std::string aborted = "<x:Function name=\"Fixture_AbortedWhileRunning\" type=\"PassFailTest\" label=\"Waits\"/>";
    const std::string never = "<x:Function name=\"Fixture_Pass\" type=\"PassFailTest\" label=\"Never\"/>";
    const SDrivenRun run = DriveWithReport(engine, kPass + kRunDriverFail + aborted + never, true);
    EXPECT_EQ(engine.prompts.shown.back(), "Test suite Aborted by user!");
    EXPECT_NE(run.report.find(">Waits</A><DIV class='test-fail'>Aborted</DIV>"), std::string::npos) << run.report;
    EXPECT_NE(run.report.find("<DIV class='test-fail'>Failed</DIV>"), std::string::npos);
    EXPECT_NE(run.report.find("<DIV class='test-pass'>Passed</DIV>"), std::string::npos);
    EXPECT_EQ(run.report.find("Never"), std::string::npos);
    EXPECT_EQ(run.report.find("went on after the abort"), std::string::npos);
    EXPECT_NE(run.report.find("<STRONG>RESULT</STRONG>: <A href='#"), std::string::npos);
    EXPECT_NE(run.report.find("'>aborted</A><BR>"), std::string::npos);
}

TEST(RunDriver, LockHeldByASecondProcess)
{
    EngineHarness engine;
    UseLockFile(LockPath());
    QProcess holder;
    benchtest::GiveAShellsSignals(holder);
    holder.start(QString(BENCH_BIN_DIR) + "/planlockholder", {QString::fromStdString(LockPath())});
    ASSERT_TRUE(holder.waitForStarted());
    ASSERT_TRUE(holder.waitForReadyRead());
    ASSERT_EQ(holder.readLine().trimmed(), "locked");

    auto root = engine.Build(plantest::Suite("<x:Group>" + kPass + "</x:Group>"));
    TestSuiteState state("unit.daduvuvi", eTestSuiteIncluded);
    state.TestSuiteNode(root.get());
    CCallTree driver(&state);
    EXPECT_EQ(driver.CallTree(), TEST_STATUS_ABORT);
    EXPECT_EQ(engine.Calls(), 0u);
    EXPECT_EQ(engine.prompts.shown.back(), "Test suite did not execute!");
    EXPECT_EQ(CAppState::ReportNamePart(), "");
    EXPECT_NE(engine.Log().find("Another application is running Zel Compliance tests."), std::string::npos);

    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished());
}

// A lock file that cannot be made is named with the reason: a missing folder, or a file in the
// folder's place.
// The data folder pointed at another place for its life, as a fresh account's would be.
class ScopedDataHome
{
public:
    explicit ScopedDataHome(const std::filesystem::path& folder) : m_Old(std::getenv("XDG_DATA_HOME"))
    {
        if (!folder.empty())
            setenv("XDG_DATA_HOME", folder.c_str(), 1);
    }
    ~ScopedDataHome() { setenv("XDG_DATA_HOME", m_Old.c_str(), 1); }
    ScopedDataHome(const ScopedDataHome&) = delete;
    ScopedDataHome& operator=(const ScopedDataHome&) = delete;

private:
    std::string m_Old;
};

// The lock file's path, or its default folder, that cannot be made: the reason is the system's,
// for the folder that could not be made.
TEST(RunDriver, LockFileThatCannotBeMadeIsNamed)
{
    namespace fs = std::filesystem;
    const fs::path home = benchtest::SandboxHome();
    std::ofstream(home / "a file").put('x');
    const fs::path readOnly = home / "read-only home";
    fs::create_directories(readOnly);
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
    struct Row {
        fs::path setting;  // empty: the default path, in the data folder
        fs::path dataHome; // empty: the sandbox's
        std::string reason;
    };
    std::vector<Row> rows{
        {home / "no such folder" / "lock.txt", {}, "No such file or directory"},
        {home / "a file" / "folder" / "lock.txt", {}, "Not a directory"},
        {{}, readOnly / ".local" / "share",
         "the folder " + (readOnly / ".local").string() + " could not be made: Permission denied"},
        {{}, home / "a file" / "share", "the folder " + (home / "a file" / "share").string() +
                                           " could not be made: Not a directory"},
    };
    // A full disk: the lock says only that it failed. (The reason's probe is tested on a stand-in
    // where no small file system can be mounted.)
    const benchtest::SmallTmpfs disk(16 * 1024);
    if (disk.Mounted()) {
        disk.Fill();
        rows.push_back({disk.Folder() / "lock.txt", {}, "No space left on device"});
    }
    for (const auto& row : rows) {
        const ScopedDataHome dataHome(row.dataHome);
        const fs::path lock = row.setting.empty() ? row.dataHome / "benchviewExecuteLock.txt" : row.setting;
        SCOPED_TRACE(lock.string());
        EngineHarness engine;
        UseLockFile(row.setting.string());
        auto root = engine.Build(plantest::Suite("<x:Group>" + kPass + "</x:Group>"));
        TestSuiteState state("unit.daduvuvi", eTestSuiteIncluded);
        state.TestSuiteNode(root.get());
        const benchtest::WithoutPermissionOverride unprivileged;
        CCallTree driver(&state);
        EXPECT_EQ(driver.CallTree(), TEST_STATUS_ABORT);
        const std::string log = engine.Log();
        EXPECT_NE(log.find("Couldn't create the execution lock file: " + lock.string() + ": " + row.reason + "."),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("Another application is running"), std::string::npos);
    }
}

TEST(RunDriver, RefusesMissingStateLogOrTree)
{
    EngineHarness engine;
    UseLockFile(LockPath());
    EXPECT_THROW(CCallTree(nullptr), ZelRunTimeException);

    TestSuiteState state("unit.daduvuvi", eTestSuiteIncluded);
    CCallTree withoutTree(&state);
    EXPECT_THROW(withoutTree.CallTree(), ZelRunTimeException);
    EXPECT_EQ(engine.prompts.shown.back(), "Test suite Completed!");

    engine.run.reset();
    CCallTree withoutLog(&state);
    try {
        withoutLog.CallTree();
        ADD_FAILURE() << "ran without a suite log";
    } catch (const ZelRunTimeException& e) {
        EXPECT_STREQ(e.what(), "INTERNAL ERROR: NULL test suite log object.");
    }
}

} // namespace
