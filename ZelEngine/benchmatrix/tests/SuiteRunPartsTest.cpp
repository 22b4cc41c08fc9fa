// The expectations list's reader, the report's sections and the comparison, on small files of their own.
#include "ExpectationsList.h"
#include "MatrixOptions.h"
#include "MatrixRun.h"
#include "MatrixTable.h"
#include "ReportSections.h"
#include "RowCheck.h"
#include "RowHomes.h"
#include "SuiteRunner.h"
#include "NestedText.h"
#include "SandboxHome.h"
#include "groundwork/JsonNesting.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <iterator>
#include <sstream>

namespace {

// A report as the logger writes it: an init section, a passing test and a failing one.
constexpr const char* kReport =
    "<HEAD></HEAD><BODY><DIV id='suite-summary'><DIV><STRONG>RESULT</STRONG>: <A href='#anchor_5'>failed</A>\n<BR></DIV>"
    "<DIV id='suite-output'>"
    "<DIV id='test-header'>Initialise the USB4 suite</DIV><DIV class='test-details'><DIV class='content'>Initialize Test Suite...</DIV></DIV>"
    "<DIV id='test-header'><A  name='anchor_4'>TD 4.001 Invalid Index Test</A><DIV class='test-pass'>Passed</DIV></DIV>"
    "<DIV class='test-details'><DIV class='content'>Analyzer trace check complete</DIV></DIV>"
    "<DIV id='test-header'><A  name='anchor_5'>TD 4.004 Command Time-out &amp; Retry</A><DIV class='test-fail'>Failed</DIV></DIV>"
    "<DIV class='test-details'><DIV class='label'>FAIL</DIV><DIV class='content'>(USB4: 8.2.2.4.11) Pending bit &lt;1&gt;</DIV></DIV>"
    "<DIV id='test-header'>Summary</DIV></DIV></BODY>";

TEST(ReportSections, SplitsTheReportByHeadingWithEachTestsVerdict)
{
    const std::vector<benchmatrix::ReportSection> sections = benchmatrix::ReadReportSections(kReport);
    ASSERT_EQ(sections.size(), 4u);
    EXPECT_EQ(sections[0].label, "Initialise the USB4 suite");
    EXPECT_FALSE(sections[0].isTest);
    EXPECT_EQ(sections[1].label, "TD 4.001 Invalid Index Test");
    EXPECT_TRUE(sections[1].isTest);
    EXPECT_TRUE(sections[1].passed);
    EXPECT_NE(sections[1].text.find("Analyzer trace check complete"), std::string::npos);
    EXPECT_EQ(sections[2].label, "TD 4.004 Command Time-out & Retry");
    EXPECT_FALSE(sections[2].passed);
    EXPECT_NE(sections[2].text.find("Pending bit <1>"), std::string::npos);
    EXPECT_EQ(benchmatrix::ReadSuiteResult(kReport), "failed");
}

// Every warning entry counts, whichever section holds it; a failure or a plain line is none.
TEST(ReportSections, CountsTheWarningEntries)
{
    const std::string warning =
        "<DIV class='warn_log'><DIV class='label'>WARNING</DIV><DIV class='content'>Pending Packets bit timed out</DIV></DIV>";
    const std::string twoSections = "<DIV id='test-header'>TD 4.001</DIV>" + warning + "<DIV id='test-header'>TD 4.004</DIV>" +
                                    "<DIV class='test-details'>" + warning + "</DIV>";
    struct Case { std::string html; std::size_t warnings; };
    const Case cases[] = {{kReport, 0}, {"", 0}, {warning, 1}, {twoSections, 2}, {warning + warning + warning, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(benchmatrix::CountWarnings(c.html), c.warnings) << c.html;
}

TEST(ReportSections, ARequirementIsNamedOnlyAsAWholeNumber)
{
    struct Case { const char* text; const char* number; bool named; };
    const Case cases[] = {
        {"(USB4: 8.2.2.4.11) text", "8.2.2.4.11", true},
        {"(USB4: 8.2.2.4.11) text", "8.2.2.4.1", false},
        {"(USB4: 18.2.2.4.1) text", "8.2.2.4.1", false},
        {"requirement 4.1.1.2.1.5.", "4.1.1.2.1.5", true},
        {"4.1.1.2.1.5", "4.1.1.2.1.5", true},
        {"(TBT3.7.1)", "TBT3.7.1", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(benchmatrix::NamesRequirement(c.text, c.number), c.named) << c.text << " / " << c.number;
}

class ExpectationsFile : public testing::Test
{
protected:
    std::filesystem::path write(const std::string& text)
    {
        const std::filesystem::path file = benchtest::SandboxHome() / "suiterun-list-test.json";
        std::ofstream(file, std::ios::trunc) << text;
        return file;
    }
};

TEST_F(ExpectationsFile, ReadsRowsWithTheFilesSharedMembers)
{
    const auto rows = benchmatrix::ReadExpectations(write(R"({"suite": "suites/A.daduvuvi", "vif": "vifs/a.xml",
        "settings": {"TimeCalcFolder": "tools/"},
        "rows": [{"bench": "benches/a.json", "tests": {"T": {"verdict": "passed"}}},
                 {"bench": "benches/b.json", "suite": "suites/B.daduvuvi", "result": "failed", "app": "benchview",
                  "settings": {"TimeCalcFolder": "tools/b/", "Other": "x"},
                  "tests": {"T": {"verdict": "failed", "requirements": ["1.2"], "reason": "fails everywhere"}}}]})"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].suite, "suites/A.daduvuvi");
    EXPECT_EQ(rows[1].suite, "suites/B.daduvuvi");
    EXPECT_EQ(rows[1].vif, "vifs/a.xml");
    EXPECT_EQ(rows[0].app, "benchcmd") << "the console's own name unless a row names another";
    EXPECT_EQ(rows[0].exitStatus, 0) << "a suite that runs its tests ends with 0, whatever their verdicts";
    EXPECT_EQ(rows[1].app, "benchview");
    EXPECT_EQ(rows[0].settings.at("TimeCalcFolder"), "tools/");
    EXPECT_EQ(rows[1].settings.at("TimeCalcFolder"), "tools/b/") << "a row's settings over its file's";
    EXPECT_EQ(rows[1].settings.size(), 2u);
    EXPECT_TRUE(rows[0].tests.at("T").passes);
    EXPECT_FALSE(rows[1].tests.at("T").passes);
    EXPECT_EQ(rows[1].tests.at("T").requirements, std::vector<std::string>{"1.2"});
    EXPECT_EQ(rows[1].name(), "suiterun_list_test_1_b");
}

// A suite that stops in its initialisation runs no test: its row names the result and the exit
// status and lists none.
TEST_F(ExpectationsFile, ARowBesideItsResultMayListNoTest)
{
    const auto rows = benchmatrix::ReadExpectations(write(
        R"({"suite": "s", "rows": [{"bench": "b", "result": "failed", "exit": 1, "report": ["init failed"], "tests": {}}]})"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].tests.empty());
    EXPECT_EQ(rows[0].exitStatus, 1);
    EXPECT_EQ(rows[0].report, std::vector<std::string>{"init failed"});
}

// Nesting past the limit is refused with the file and the place; at the limit the list is read as
// any other, down to the member that holds the nested values. However deep, nothing crashes.
TEST_F(ExpectationsFile, RefusesNestingPastTheLimitNamingTheFileAndThePlace)
{
    // The nested values stand below the root, "rows", the row, "tests", "T" and "lines": six levels.
    constexpr std::size_t kAbove = 6;
    for (const benchtest::SNesting& nesting : benchtest::NestingsAround(kMaxJsonNesting)) {
        SCOPED_TRACE(nesting.name);
        const std::string text = R"({"suite": "s", "rows": [{"bench": "b", "tests": {"T": {"verdict": "passed", "lines": [)" +
                                 benchtest::NestedJson(nesting.levels - kAbove, nesting.arrays) + "]}}}]}";
        const std::filesystem::path file = write(text);
        try {
            benchmatrix::ReadExpectations(file);
            ADD_FAILURE() << "the list was read";
        } catch (const benchmatrix::ExpectationsError& e) {
            EXPECT_EQ(e.what(), nesting.levels <= kMaxJsonNesting
                                    ? file.string() + ": member \"rows[0].tests.T.lines\" holds something other than a "
                                                      "non-empty text"
                                    : file.string() + ": objects and arrays nest deeper than 64 levels at " +
                                          benchtest::JsonLevelPlace(text, kMaxJsonNesting + 1));
        }
    }
}

TEST_F(ExpectationsFile, RefusesABadFileNamingTheMember)
{
    struct Case { const char* text; const char* said; };
    const Case cases[] = {
        {"{", "not JSON at line 1, column 2: Missing a name for object member."},
        {"{\n  \"suite\": \"s\",\n  \"rows\": [}\n", "not JSON at line 3, column 12: "},
        {R"({"suite": "s", "rows": [{"bench": "b", "exit": -1, "tests": {"T": {"verdict": "passed"}}}]})", "member \"rows[0].exit\" is not an exit status"},
        {R"({"suite": "s", "rows": [{"bench": "b", "exit": "1", "tests": {"T": {"verdict": "passed"}}}]})", "member \"rows[0].exit\" is not an exit status"},
        {R"({"rows": [{"bench": "b", "tests": {"T": {"verdict": "passed"}}}]})", "member \"suite\" is missing"},
        {R"({"suite": "s", "extra": 1, "rows": []})", "member \"extra\" is not a known member"},
        {R"({"suite": "s", "rows": []})", "member \"rows\" is not a list of rows"},
        {R"({"suite": "/etc/s", "rows": [{"bench": "b", "tests": {"T": {"verdict": "passed"}}}]})", "member \"suite\" must be a path below"},
        {R"({"suite": "s", "rows": [{"bench": "../b", "tests": {"T": {"verdict": "passed"}}}]})", "member \"rows[0].bench\" must be a path below"},
        {R"({"suite": "s", "rows": [{"bench": "b", "tests": {"T": {"verdict": "maybe"}}}]})", "member \"rows[0].tests.T.verdict\" is \"maybe\""},
        {R"({"suite": "s", "rows": [{"bench": "b", "tests": {}}]})", "member \"rows[0].tests\" is not an object"},
        {R"({"suite": "s", "rows": [{"bench": "b", "tests": {"T": {"verdict": "passed", "lines": [1]}}}]})", "member \"rows[0].tests.T.lines\" holds"},
        {R"({"suite": "s", "rows": [{"bench": "b", "app": "../x", "tests": {"T": {"verdict": "passed"}}}]})", "member \"rows[0].app\" must be an application name"},
    };
    for (const Case& c : cases) {
        try {
            benchmatrix::ReadExpectations(write(c.text));
            ADD_FAILURE() << c.text << " was read";
        } catch (const benchmatrix::ExpectationsError& e) {
            EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("suiterun-list-test.json"), std::string::npos) << e.what();
        }
    }
}

TEST(RowCheck, NamesEveryDifferenceFromTheRow)
{
    benchmatrix::SuiteRow row;
    row.result = "passed";
    row.tests["TD 4.001 Invalid Index Test"].passes = false;
    row.tests["TD 4.001 Invalid Index Test"].requirements = {"4.1.1.2.3.2.9"};
    row.tests["TD 4.004 Command Time-out & Retry"].passes = false;
    row.tests["TD 4.004 Command Time-out & Retry"].requirements = {"8.2.2.4.11"};
    row.tests["TD 4.004 Command Time-out & Retry"].absent = {"Pending bit <1>"};
    row.tests["TD 4.005"].passes = true;
    row.output = {"Test suite Passed!"};
    // Sections without a verdict count too: the first is the suite's initialisation.
    row.report = {"Initialize Test Suite...", "Test suite Passed!"};
    benchmatrix::SuiteRunResult run;
    run.report = kReport;
    run.output = "Test suite Failed!";
    run.exitStatus = 1;
    const std::vector<std::string> expected = {
        "benchcmd exited with 1, expected 0",
        "the console does not show \"Test suite Passed!\"",
        "suite result \"failed\", expected \"passed\"",
        "the report does not show \"Test suite Passed!\"",
        "TD 4.001 Invalid Index Test: expected failed, got passed",
        "TD 4.001 Invalid Index Test: requirement 4.1.1.2.3.2.9 is not logged",
        "TD 4.004 Command Time-out & Retry: \"Pending bit <1>\" is logged",
        "TD 4.005: did not run",
    };
    EXPECT_EQ(benchmatrix::CheckRow(row, run), expected);

    run.exitStatus = 0;
    row.tests.erase("TD 4.001 Invalid Index Test");
    row.tests.erase("TD 4.005");
    row.output.clear();
    row.report.clear();
    row.result.clear();
    row.tests["TD 4.004 Command Time-out & Retry"].absent.clear();
    EXPECT_EQ(benchmatrix::CheckRow(row, run), std::vector<std::string>{"TD 4.001 Invalid Index Test: ran, but the row does not list it"});

    run.report.clear();
    EXPECT_EQ(benchmatrix::CheckRow(row, run), std::vector<std::string>{"no report was written"});
}

TEST(RowCheck, GivesEachTestsVerdictsAndTheRequirementsItLogged)
{
    benchmatrix::SuiteRow row;
    row.tests["TD 4.001 Invalid Index Test"].passes = true;
    row.tests["TD 4.004 Command Time-out & Retry"].passes = false;
    row.tests["TD 4.005"].passes = true;
    benchmatrix::SuiteRunResult run;
    run.report = kReport;
    run.exitStatus = 0;
    const benchmatrix::RowOutcome outcome = benchmatrix::CompareRow(row, run);
    ASSERT_EQ(outcome.tests.size(), 3u);
    EXPECT_EQ(outcome.tests[0].label, "TD 4.001 Invalid Index Test");
    EXPECT_EQ(outcome.tests[0].actual, std::optional<bool>(true));
    EXPECT_TRUE(outcome.tests[0].requirements.empty());
    EXPECT_EQ(outcome.tests[1].expected, std::optional<bool>(false));
    EXPECT_EQ(outcome.tests[1].actual, std::optional<bool>(false));
    EXPECT_EQ(outcome.tests[1].requirements, std::vector<std::string>{"8.2.2.4.11"});
    EXPECT_TRUE(outcome.tests[1].differences.empty());
    EXPECT_EQ(outcome.tests[2].label, "TD 4.005");
    EXPECT_EQ(outcome.tests[2].actual, std::nullopt) << "it did not run";
    EXPECT_EQ(outcome.differences(), std::vector<std::string>{"TD 4.005: did not run"});

    EXPECT_EQ(benchmatrix::LoggedRequirements("(USB4: 4.1.1.2.3) a (USB4: TBT3.7.1) b (USB4: 4.1.1.2.3) (USB4: n.n...) (x)"),
              (std::vector<std::string>{"4.1.1.2.3", "TBT3.7.1"}));
    EXPECT_EQ(benchmatrix::LoggedRequirements("((USB4: 1.2)) (: 3.4) (USB4 : 5.6) (USB4: 7) (USB4: 8.9 (USB4: 10.11.)"
                                              " (USB4:12.13) (U-4: 14.15) (USB4: 16.17)"),
              (std::vector<std::string>{"1.2", "16.17"}));
}

// A line that ends or starts in a number holds only where the console's number is that number: a
// count is no prefix of a larger one. The same for the test's lines, the console's, the report's
// and the lines a test must not log.
TEST(RowCheck, ANumberAtAnEndOfAnExpectedLineIsMatchedWhole)
{
    const struct {
        const char* text;
        const char* line;
        bool held;
    } cases[] = {
        {"DFP Follow-Up SendTimeout Failures: 15000", "DFP Follow-Up SendTimeout Failures: 1", false},
        {"DFP Follow-Up SendTimeout Failures: 15000", "DFP Follow-Up SendTimeout Failures: 15000", true},
        {"DFP Follow-Up SendTimeout Failures: 15000\nnext", "DFP Follow-Up SendTimeout Failures: 15000", true},
        {"Failures: 1 (USB4: 7.3.1.1.4)", "Failures: 1", true},
        {"Failures: 1.", "Failures: 1", true},
        {"Failures: 15 handshakes", "Failures: 15 handshakes", true},
        {"Failures: 15 handshakes", "Failures: 1", false},
        {"Failures: 15000; Failures: 1", "Failures: 1", true},
        {"Delta: 1.5 ns", "Delta: 1", false},
        {"took 25 ms", "5 ms", false},
        {"took 2.5 ms", "5 ms", false},
        {"took 5 ms", "5 ms", true},
        {"5 ms", "5 ms", true},
        {"DFP Follow-Up SendTimeout Failures: 15000", "DFP Follow-Up SendTimeout Failures", true},
        {"Failures: 15000", "Failures: 2", false},
    };
    const std::string label = "TD 4.001 Invalid Index Test";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " in " + c.text);
        benchmatrix::SuiteRunResult run;
        run.report = std::string("<DIV id='test-header'><A  name='anchor_4'>") + label +
                     "</A><DIV class='test-pass'>Passed</DIV></DIV><DIV class='test-details'><DIV class='content'>" + c.text +
                     "</DIV></DIV>";
        run.output = c.text;
        run.exitStatus = 0;
        benchmatrix::SuiteRow row;
        row.tests[label].passes = true;
        row.tests[label].lines = {c.line};
        row.output = {c.line};
        row.report = {c.line};
        const std::vector<std::string> missing = {
            "the console does not show \"" + std::string(c.line) + "\"",
            "the report does not show \"" + std::string(c.line) + "\"",
            label + ": \"" + c.line + "\" is not logged",
        };
        EXPECT_EQ(benchmatrix::CheckRow(row, run), c.held ? std::vector<std::string>{} : missing);

        benchmatrix::SuiteRow absent;
        absent.tests[label].passes = true;
        absent.tests[label].absent = {c.line};
        EXPECT_EQ(benchmatrix::CheckRow(absent, run),
                  c.held ? std::vector<std::string>{label + ": \"" + c.line + "\" is logged"} : std::vector<std::string>{});
    }
}

// A test that logs a line once in each of its cycles lists it once for each: a line listed n times is
// held at n places of the test's section, or the row names how often it was.
TEST(RowCheck, ALineListedForEachCycleIsHeldOnceForEach)
{
    const std::string label = "TD 7.004 Host Single-Port TMU Mode Change Test";
    const std::string line = "DFP Follow-Up SendTimeout Failures: 15000";
    const struct {
        const char* name;
        std::string text;
        std::size_t listed;
        std::vector<std::string> differences;
    } cases[] = {
        {"each cycle's line", line + "\n" + line + "\n" + line, 3, {}},
        {"more cycles than listed", line + "\n" + line, 1, {}},
        {"one cycle's count halved", line + "\nDFP Follow-Up SendTimeout Failures: 7500\n" + line, 3,
         {label + ": \"" + line + "\" is logged 2 times, listed 3 times"}},
        {"a count of another number is none", "DFP Follow-Up SendTimeout Failures: 150000\n" + line, 2,
         {label + ": \"" + line + "\" is logged once, listed 2 times"}},
        {"none", "Protocol Check #2-1 passed.", 2, {label + ": \"" + line + "\" is not logged"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        benchmatrix::SuiteRunResult run;
        run.report = "<DIV id='test-header'><A  name='anchor_4'>" + label +
                     "</A><DIV class='test-fail'>Failed</DIV></DIV><DIV class='test-details'><DIV class='content'>" + c.text +
                     "</DIV></DIV>";
        run.exitStatus = 0;
        benchmatrix::SuiteRow row;
        row.tests[label].passes = false;
        row.tests[label].lines = std::vector<std::string>(c.listed, line);
        EXPECT_EQ(benchmatrix::CheckRow(row, run), c.differences);
    }
    EXPECT_EQ(benchmatrix::TimesHeld("Failures: 1 Failures: 15 Failures: 1", "Failures: 1"), 2u);
    EXPECT_EQ(benchmatrix::TimesHeld("abab", "abab"), 1u);
    EXPECT_EQ(benchmatrix::TimesHeld("ababab", "abab"), 1u) << "no place over another";
}

// The counts line speaks of one row, verdict and job in the singular.
TEST(MatrixTable, CountsSayOneInTheSingular)
{
    benchmatrix::RowResult result;
    result.row.bench = "benches/one.json";
    result.row.suite = "suites/One.daduvuvi";
    result.outcome.tests.push_back({});
    const struct {
        std::size_t rows;
        unsigned jobs;
        const char* counts;
    } rows[] = {
        {1, 1, "1 row, 1 test verdict: 1 row as expected, 0 differ. Wall time 1.0 s with 1 job."},
        {2, 2, "2 rows, 2 test verdicts: 2 rows as expected, 0 differ. Wall time 1.0 s with 2 jobs."},
    };
    for (const auto& row : rows) {
        std::ostringstream out;
        benchmatrix::PrintMatrix(std::vector<benchmatrix::RowResult>(row.rows, result), {1.0, row.jobs}, out);
        EXPECT_NE(out.str().find(row.counts), std::string::npos) << out.str();
    }
}

// A row runs in a working folder of its own: the programs are there, the settings other processes
// stored under absolute keys in the programs' folder are not, and the row's application is the one
// it names.
TEST(SuiteRunner, ARowStartsWithoutSettingsOthersLeftInTheProgramsFolder)
{
    const std::filesystem::path programs = benchtest::SandboxHome() / "fake-programs";
    std::filesystem::create_directories(programs / "HKEY_LOCAL_MACHINE" / "Software" / "Norvane");
    std::ofstream(programs / "HKEY_LOCAL_MACHINE" / "Software" / "Norvane" / "Quorren")
        << "[General]\nAnalyzerSocketAttempts=30000\n";
    {
        std::ofstream script(programs / "benchcmd");
        script << "#!/bin/sh\n[ -e HKEY_LOCAL_MACHINE ] && echo settings-seen || echo settings-absent\n"
                  "[ -e suite.daduvuvi ] && echo programs-seen\necho \"$1 $2\"\n";
    }
    std::ofstream(programs / "suite.daduvuvi") << "<suite/>";
    std::filesystem::permissions(programs / "benchcmd", std::filesystem::perms::owner_all);
    benchmatrix::SuiteRow row;
    row.list = "runner";
    row.bench = "benches/none.json";
    row.suite = "suite.daduvuvi";
    row.app = "benchview";
    const benchmatrix::SuiteRunResult run = benchmatrix::RunSuiteRow(row, programs, benchtest::SandboxHome());
    std::filesystem::remove_all(run.home);
    EXPECT_NE(run.output.find("settings-absent"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("programs-seen"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("-app benchview"), std::string::npos) << run.output;
}

// The folders runs only read are linked whole; the others are made anew, so that what a run
// writes there (a tool's dump) stays its own; removing the row's home leaves the programs whole.
TEST(SuiteRunner, TheWorkingFolderLinksTheFoldersRunsOnlyRead)
{
    const std::filesystem::path programs = benchtest::SandboxHome() / "linked-programs";
    for (const char* folder : {"benches/expectations", "suites/testdata", "vifs", "testdata", "tools/timecalc/time-sync"})
        std::filesystem::create_directories(programs / folder);
    for (const char* file : {"benches/a.json", "suites/A.daduvuvi", "vifs/a.xml", "testdata/t.bin", "tools/timecalc/time-sync/in.txt", "libx.so"})
        std::ofstream(programs / file) << "x";
    const std::filesystem::path home = benchtest::SandboxHome() / "linked-home";
    const std::filesystem::path working = benchmatrix::MakeWorkingFolder(programs, home);
    const struct {
        const char* entry;
        bool linked;
    } cases[] = {
        {"benches", true}, {"suites", true}, {"vifs", true}, {"testdata", true}, {"libx.so", true},
        {"tools", false}, {"tools/timecalc", false}, {"tools/timecalc/time-sync", false}, {"tools/timecalc/time-sync/in.txt", true},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(std::filesystem::exists(working / c.entry)) << c.entry;
        EXPECT_EQ(std::filesystem::is_symlink(working / c.entry), c.linked) << c.entry;
    }
    EXPECT_TRUE(std::filesystem::exists(working / "benches" / "a.json"));
    std::ofstream(working / "tools" / "timecalc" / "time-sync" / "dump.txt") << "the run's own";
    EXPECT_FALSE(std::filesystem::exists(programs / "tools" / "timecalc" / "time-sync" / "dump.txt"));
    std::filesystem::remove_all(home);
    EXPECT_TRUE(std::filesystem::exists(programs / "benches" / "a.json"));
    EXPECT_TRUE(std::filesystem::exists(programs / "tools" / "timecalc" / "time-sync" / "in.txt"));
}

// A row whose home cannot be made whole (its vendor list is missing) fails naming the file, and
// leaves nothing of the home where the homes are made.
TEST(SuiteRunner, ARowWhoseHomeCannotBeMadeLeavesNothingOfIt)
{
    const std::filesystem::path folder = benchtest::SandboxHome() / "unmade-home";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "programs");
    std::filesystem::create_directories(folder / "homes");
    benchmatrix::SuiteRow row;
    row.list = "unmade";
    row.bench = "benches/none.json";
    row.suite = "suite.daduvuvi";
    row.app = "benchcmd";
    row.vendorList = "testdata/missing-norvane.json";
    try {
        benchmatrix::RunSuiteRow(row, folder / "programs", folder / "homes");
        ADD_FAILURE() << "a row without its vendor list ran";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("missing-norvane.json"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder / "homes"));
    std::filesystem::remove_all(folder);
}

// The run's temporary files (the bench's analyzer and device files) and its console are in its home,
// and its heap grows in large pages, added to what the caller's environment tunes.
TEST(SuiteRunner, ARowKeepsItsTemporaryFilesInItsHome)
{
    const std::filesystem::path programs = benchtest::SandboxHome() / "temporary-programs";
    std::filesystem::create_directories(programs);
    std::ofstream(programs / "benchcmd") << "#!/bin/sh\necho \"tmp=$TMPDIR\"\necho \"tunables=$GLIBC_TUNABLES\"\n"
                                            "[ -d \"$TMPDIR\" ] && echo tmp-made\n";
    std::filesystem::permissions(programs / "benchcmd", std::filesystem::perms::owner_all);
    benchmatrix::SuiteRow row;
    row.list = "temporary";
    row.bench = "benches/none.json";
    row.suite = "suite.daduvuvi";
    ASSERT_EQ(setenv("GLIBC_TUNABLES", "glibc.malloc.check=0", 1), 0);
    const benchmatrix::SuiteRunResult run = benchmatrix::RunSuiteRow(row, programs, benchtest::SandboxHome());
    unsetenv("GLIBC_TUNABLES");
    std::ifstream kept(run.home / "console.txt", std::ios::binary);
    const std::string console((std::istreambuf_iterator<char>(kept)), {});
    std::filesystem::remove_all(run.home);
    EXPECT_NE(run.output.find("tmp=" + (run.home / "tmp").string() + "\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("tmp-made"), std::string::npos) << run.output;
    EXPECT_EQ(console, run.output) << "the console as the home keeps it";
    EXPECT_NE(run.output.find("tunables=glibc.malloc.check=0:glibc.malloc.hugetlb=1\n"), std::string::npos) << run.output;
}

// A row that hangs is ended at its time limit with all it started, its session child too (as a
// terminal's program has one), and differs by name, while the row beside it runs to its end. Its
// kept console ends saying that the matrix ended it at its limit (benchcmd takes the stop for an
// operator's abort).
TEST(MatrixRun, ARowThatHangsIsEndedAtItsLimitWithAllItStartedAndNamed)
{
    const std::filesystem::path programs = benchtest::SandboxHome() / "hanging-programs";
    std::filesystem::create_directories(programs);
    // As benchcmd is, the stand-in is the parent of its run, which ends all the run started.
    std::ofstream(programs / "benchcmd") << "#!/bin/sh\n"
                                            "[ \"$4\" = hangs.daduvuvi ] || exit 0\n"
                                            "exec '" BENCHMATRIX_PROGRAM_FOLDER "/treekeeper' --grace 1 -- sh -c \""
                                            "setsid sh -c 'echo \\$\\$ > \\\"$HOME/child.part\\\"; "
                                            "mv \\\"$HOME/child.part\\\" \\\"$HOME/child\\\"; exec sleep 600' & "
                                            "exec sleep 600\"\n";
    std::filesystem::permissions(programs / "benchcmd", std::filesystem::perms::owner_all);
    std::vector<benchmatrix::SuiteRow> rows(2);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].list = "limit";
        rows[i].index = i;
        rows[i].bench = "benches/none.json";
    }
    rows[0].suite = "hangs.daduvuvi";
    rows[1].suite = "ends.daduvuvi";
    std::ostringstream progress;
    const std::vector<benchmatrix::RowResult> results =
        benchmatrix::RunMatrix(rows, programs, 2, std::chrono::seconds(5), progress);
    ASSERT_EQ(results.size(), 2u);
    // The session child's number, had it started before the limit.
    std::ifstream child(results[0].keptHome / "child");
    pid_t pid = 0;
    child >> pid;
    const bool left = pid > 0 && kill(pid, 0) == 0;
    if (left)
        kill(pid, SIGKILL);
    std::ifstream kept(results[0].keptHome / "console.txt");
    const std::string console((std::istreambuf_iterator<char>(kept)), {});
    for (const benchmatrix::RowResult& result : results)
        if (!result.keptHome.empty())
            std::filesystem::remove_all(result.keptHome);
    EXPECT_GT(pid, 0) << "the stand-in's session child did not start";
    EXPECT_FALSE(left) << "the hung row's session child was left running";
    const std::string limit = "the run took longer than 5 s: it was ended, with all it started";
    const std::vector<std::string> hung = results[0].outcome.rowDifferences;
    EXPECT_NE(std::find(hung.begin(), hung.end(), limit), hung.end()) << ::testing::PrintToString(hung);
    EXPECT_TRUE(console.ends_with("benchmatrix: the run took longer than 5 s: the matrix ended it at its time limit, "
                                  "with all it started (the abort above is that end, not an operator's)\n"))
        << console;
    const std::vector<std::string> ended = results[1].outcome.rowDifferences;
    EXPECT_EQ(std::find(ended.begin(), ended.end(), limit), ended.end()) << ::testing::PrintToString(ended);
    std::ostringstream table;
    benchmatrix::PrintMatrix(results, {5.0, 2}, table);
    EXPECT_NE(table.str().find("DIFFERS: " + rows[0].name() + " (hangs.daduvuvi on benches/none.json)\n    " + limit),
              std::string::npos)
        << table.str();
}

// Without -j, four rows a core run at once, as many as the available memory holds at a gigabyte each.
TEST(MatrixJobs, FourACoreAsTheMemoryHolds)
{
    const struct {
        const char* meminfo;
        unsigned rows;
    } cases[] = {
        {"MemTotal:       24677064 kB\nMemFree:        18001600 kB\nMemAvailable:   4194304 kB\n", 4},
        {"MemAvailable:   5242879 kB\n", 4},
        {"MemAvailable: 100 kB\n", 1},
        {"MemTotal:       24677064 kB\n", std::numeric_limits<unsigned>::max()},
        {"MemAvailable:   many kB\n", std::numeric_limits<unsigned>::max()},
        {"MemAvailable:   4194304 MB\n", std::numeric_limits<unsigned>::max()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(benchmatrix::RowsTheMemoryHolds(c.meminfo), c.rows) << c.meminfo;
    EXPECT_GE(benchmatrix::DefaultJobs(), 1u);
    EXPECT_LE(benchmatrix::DefaultJobs(), benchmatrix::kRowsPerCore * benchmatrix::UsableCores());
    const benchmatrix::ParsedOptions parsed = benchmatrix::ParseMatrixOptions({}, "programs");
    ASSERT_TRUE(parsed.options);
    EXPECT_EQ(parsed.options->jobs, benchmatrix::DefaultJobs());
}

// Homes go to a memory file system when it has room for the rows at once, else to the temp folder;
// a temp folder named by TMPDIR is taken as it is.
TEST(RowHomes, AMemoryFolderIsTakenOnlyWithRoomAndNoTempFolderNamed)
{
    const char* named = std::getenv("TMPDIR");
    const std::string kept = named != nullptr ? named : "";
    unsetenv("TMPDIR");
    EXPECT_FALSE(benchmatrix::IsMemoryFolderWithRoom("/proc", 1)) << "not a memory file system for files";
    EXPECT_FALSE(benchmatrix::IsMemoryFolderWithRoom(benchtest::SandboxHome() / "no-such-folder", 1));
    EXPECT_EQ(benchmatrix::RowHomesFolder(1000000), std::filesystem::temp_directory_path()) << "no room for so many rows";
    const bool memory = benchmatrix::IsMemoryFolderWithRoom("/dev/shm", benchmatrix::kRowHomeRoom);
    if (memory) {
        EXPECT_FALSE(benchmatrix::IsMemoryFolderWithRoom("/dev/shm", std::uint64_t(1) << 62));
        EXPECT_EQ(benchmatrix::RowHomesFolder(1), std::filesystem::path("/dev/shm"));
    }
    setenv("TMPDIR", benchtest::SandboxHome().c_str(), 1);
    EXPECT_EQ(benchmatrix::RowHomesFolder(1), benchtest::SandboxHome());
    if (kept.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", kept.c_str(), 1);
    if (!memory)
        GTEST_SKIP() << "this machine has no memory file system with room at /dev/shm";
}

} // namespace
