#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include "conformkit/state/AppSettings.h"
#include "AppStateHarness.h"
#include "SandboxHome.h"
#include "SuiteLogRun.h"
#include "log/internal/RunFolder.h"
#include "groundwork/TimeString.h"
#include "groundwork/UserAbort.h"
#include "groundwork/ZelException.h"

using namespace conformtest;
namespace fs = std::filesystem;

namespace {

fs::path ReportsRoot() { return benchtest::SandboxHome() / "Documents" / "Norvane Test Suite" / "Zel Reports"; }

TEST(SuiteLogNames, SanitizeFileNameReplacesTheNineCharacters)
{
    struct {
        char const* in;
        char const* out;
    } const rows[] = {{"x/y:z", "x-y-z"}, {"a*b?d", "a-b-d"}, {"plain name", "plain name"}, {"\\\"<>|", "-----"}, {"", ""}};
    for (auto const& row : rows)
        EXPECT_EQ(SanitizeFileName(row.in), CSafeString(row.out)) << row.in;
}

TEST(SuiteLogNames, FolderAndFileFollowSuiteDescriptionAndDateStamp)
{
    setenv("TZ", "UTC", 1);
    tzset();
    struct {
        char const* description;
        char const* suite;
        char const* stem;
    } const rows[] = {
        {"", "Link Layer", "Link Layer"},
        {"DUT 7", "Link Layer", "DUT 7 - Link Layer"},
        {"", "x/y:z", "x-y-z"},
    };
    AppStateHarness harness;
    for (auto const& row : rows) {
        CAppState::TestDescription(row.description);
        std::string before = MakeCurrentTimeString("%Y-%m-%d %H-%M-%S").get();
        CTestSuiteLog log(row.suite, "App1", "", true);
        std::string after = MakeCurrentTimeString("%Y-%m-%d %H-%M-%S").get();
        std::string stamp = log.GetLogFileNameDateStamp();
        EXPECT_TRUE(stamp == before || stamp == after) << stamp;
        EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}-\d{2}-\d{2})"))) << stamp;
        EXPECT_EQ(std::string(log.GetLogFileNameStem()), row.stem);
        EXPECT_EQ(std::string(log.GetLogFileName()), std::string(row.stem) + " - " + stamp);
        fs::path folder = log.GetLogOutputDirectory().to_path();
        EXPECT_EQ(folder.parent_path(), ReportsRoot() / "App1");
        EXPECT_EQ(folder.filename().string().substr(0, stamp.size()), stamp);
        EXPECT_TRUE(fs::is_directory(folder / "temp"));
        EXPECT_EQ(log.GetAbsoluteFileName().to_path(), folder / (std::string(log.GetLogFileName()) + ".html"));
    }
    CAppState::TestDescription("");
}

// A suite name or description too long for a file name gives way, a whole UTF-8 character at a
// time, so that the report's name fits the file system's 255 bytes with its date and extension.
TEST(SuiteLogNames, LongNamesAreShortenedToFitTheFileSystem)
{
    struct {
        char const* name;
        std::string description;
        std::string suite;
    } const rows[] = {
        {"long suite name", "", std::string(235, 's')},
        {"long description", std::string(300, 'd'), "Link Layer"},
        {"two-byte characters", "", [] {
             std::string text;
             for (int i = 0; i < 150; ++i)
                 text += "\xC3\xA9"; // e acute
             return text;
         }()},
    };
    AppStateHarness harness;
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        CAppState::TestDescription(row.description.c_str());
        CTestSuiteLog log(row.suite.c_str(), "App1", "", true);
        std::string const file = log.GetAbsoluteFileName().to_path().filename().string();
        EXPECT_LE(file.size(), 255u);
        EXPECT_GE(file.size(), 254u) << "only what does not fit goes";
        EXPECT_TRUE(file.ends_with(std::string(" - ") + log.GetLogFileNameDateStamp() + ".html")) << file;
        EXPECT_TRUE(QString::fromUtf8(file.c_str()).toUtf8() == QByteArray(file.c_str())) << "no character cut";
        ASSERT_TRUE(log.CreateReportFile());
        EXPECT_TRUE(fs::exists(log.GetAbsoluteFileName().to_path()));
    }
    CAppState::TestDescription("");
}

TEST(SuiteLogNames, AbsoluteOutputFolderReplacesTheReportsRoot)
{
    AppStateHarness harness;
    fs::path absolute = benchtest::SandboxHome() / "srv-out";
    CTestSuiteLog log("Link Layer", absolute.string(), "", true);
    EXPECT_EQ(log.GetLogOutputDirectory().to_path().parent_path(), absolute);
    EXPECT_EQ(CTestSuiteLog::GetStemDirectory().to_path(), ReportsRoot());
}

TEST(SuiteLogNames, TwoRunsInOneSecondGetTheirOwnFolders)
{
    AppStateHarness harness;
    CTestSuiteLog first("Same", "App2", "", true);
    CTestSuiteLog second("Same", "App2", "", true);
    EXPECT_NE(first.GetLogOutputDirectory(), second.GetLogOutputDirectory());
}

// A run folder is claimed by creating it: one that exists belongs to an earlier run, also
// after that run deleted its "temp" folder.
TEST(SuiteLogNames, ExistingRunFolderIsNeverShared)
{
    const fs::path base = benchtest::SandboxHome() / "run-folders" / "2024-03-05 14-07-09";
    const struct {
        const char* name;
        std::vector<const char*> existing; // folders left by earlier runs
        const char* chosen;
    } rows[] = {
        {"fresh", {}, "2024-03-05 14-07-09"},
        {"finished run without temp", {""}, "2024-03-05 14-07-09 (2)"},
        {"running run with temp", {"", " (2)"}, "2024-03-05 14-07-09 (3)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(base.parent_path());
        for (const char* suffix : row.existing)
            fs::create_directories(fs::path(base.string() + suffix));
        const SRunFolder run = CreateUniqueRunFolder(base);
        const fs::path& chosen = run.folder;
        EXPECT_EQ(chosen, base.parent_path() / row.chosen);
        EXPECT_TRUE(fs::is_directory(chosen / "temp"));
        EXPECT_TRUE(fs::is_empty(chosen / "temp"));
        // What the report's name needs on the disk: the run's folder and the parent it made.
        std::vector<fs::path> made{chosen};
        if (row.existing.empty())
            made.push_back(base.parent_path());
        EXPECT_EQ(run.made, made);
    }
}

TEST(SuiteLogNames, UncreatableFolderThrowsWithThePath)
{
    AppStateHarness harness;
    try {
        CTestSuiteLog log("Blocked", "/proc/no-such-place", "", true);
        FAIL() << "constructed";
    } catch (ZelRunTimeException const& error) {
        EXPECT_NE(std::string(error.what()).find("Error creating temporary log directory: /proc/no-such-place"),
                  std::string::npos);
        EXPECT_EQ(error.Status(), TEST_STATUS_ABORT);
    }
}

TEST(SuiteLogBlocks, EachCallGetsTheNextAnchorAndBlockFile)
{
    AppStateHarness harness;
    SuiteRun run;
    for (char const* name : {"init", "one", "two"})
        run.log->AddTestLog(name, true, false);
    auto const& logs = run.log->TestLogs();
    ASSERT_EQ(logs.size(), 3u);
    EXPECT_EQ(logs[2].Anchor(), CSafeString("anchor_3"));
    EXPECT_EQ(logs[2].TestFileName().to_path().filename(), "Block.3.html");
    EXPECT_EQ(logs[2].TestFileName().to_path().parent_path(), run.log->GetTempDirectory().to_path());
    EXPECT_FALSE(logs[0].IsOpen());
    EXPECT_EQ(CAppState::CurrentTestLog(), &logs[2]);
}

TEST(SuiteLogBlocks, NullSuiteNameIsALogicError)
{
    AppStateHarness harness;
    SuiteRun run;
    EXPECT_THROW(run.log->SetSuiteName(nullptr), std::logic_error);
    EXPECT_TRUE(run.log->SuiteName().empty());
}

TEST(SuiteLogBlocks, ApplicationRowIsVerifiedAgainstTheStoredFullName)
{
    AppStateHarness harness;
    CTestSuiteLog log("Verify", "App3", "", true);
    CAppState::AppSettings()->RemoveSetting("AppFullName", ScopeUserApplication);
    CAppState::TestSuiteLog(&log);
    EXPECT_FALSE(log.AppNameVerified());

    CTestSuiteLog stored("Verify", "App3", "", true);
    CAppState::AppSettings()->UpdateAppSetting("AppFullName", CAppState::AppSettings()->AppFullName(), ScopeUserApplication);
    CAppState::TestSuiteLog(&stored);
    EXPECT_TRUE(stored.AppNameVerified());
    CAppState::AppSettings()->RemoveSetting("AppFullName", ScopeUserApplication);
    CAppState::TestSuiteLog(nullptr);
}

struct SSummaryCase {
    char const* name;
    bool hasTestFunctions;
    bool runTest;
    bool abortInInit;
    bool userAbort;
    char const* result;
    char const* shown;
};

void PrintTo(SSummaryCase const& row, std::ostream* out) { *out << row.name; }

class SuiteSummary : public ::testing::TestWithParam<SSummaryCase>
{
};

TEST_P(SuiteSummary, EndsTheRunWithCountsVerdictAndResultTag)
{
    SSummaryCase const& row = GetParam();
    AppStateHarness harness;
    SuiteRun run("Summary Suite", row.hasTestFunctions);
    run.Call("init", false, [&](ZelLogger& l) {
        if (row.abortInInit)
            l.Abort("init could not reach the device");
    });
    if (row.runTest)
        run.Test("T1", [](ZelLogger& l) { l.Info("fine"); });
    if (row.userAbort) {
        ZelUserAbort::EnableUserAbort(true);
        ZelUserAbort::RequestUserAbort();
        try {
            ZelUserAbort::Send();
        } catch (ZelUserAbort const&) {
        }
    }
    CAppState::Log()->DumpSummaryCounts();
    ZelUserAbort::EnableUserAbort(false);
    ZelUserAbort::UserAbortReset();

    auto tags = run.log->MetaTags();
    std::string expectedTag = std::string("name='Suite-Result' content='") + row.result + "'";
    EXPECT_EQ(std::string(tags.back().get()), expectedTag);
    EXPECT_NE(harness.outputter.AllText().find(row.shown), std::string::npos) << harness.outputter.AllText();
    EXPECT_EQ(run.log->TestLogs().back().TestName(), CSafeString("Summary"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SuiteSummary,
    ::testing::Values(
        SSummaryCase{"AllPassed", true, true, false, false, "PASS",
                     "TEST RESULTS:\n    [ Passed (1); Failed (0) ]"},
        SSummaryCase{"NoTestRan", true, false, false, false, "FAIL [Fails (1); Aborts (0); Warnings (0)]",
                     "No tests in this Test Suite were run."},
        SSummaryCase{"NoTestFunctionsPassed", false, false, false, false, "PASS", "TEST SUITE COMPLETED SUCCESSFULLY."},
        SSummaryCase{"AbortInInitFailsTheSuite", true, true, true, false, "FAIL [Fails (1); Aborts (1); Warnings (0)]",
                     "One or more functions called in this Test Suite failed to perform required tasks."},
        SSummaryCase{"UserAbortIsNoticed", false, false, false, true,
                     "FAIL [Fails (1); Aborts (1); Warnings (0)]", "*** TEST SUITE WAS ABORTED BY USER ***"}),
    [](auto const& info) { return std::string(info.param.name); });

} // namespace
