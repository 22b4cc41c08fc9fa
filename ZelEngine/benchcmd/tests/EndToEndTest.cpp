// benchcmd from start to exit code on a pseudo-terminal, against the fixture
// library's suites.
#include "ClosedTerminal.h"
#include "DiskStandIns.h"
#include "FileRemoval.h"
#include "IgnoredAtStart.h"
#include "SandboxApps.h"
#include "SandboxHome.h"
#include "ScopedEnvironment.h"
#include "ProgramProcess.h"
#include "ShellSignals.h"
#include "RunFiles.h"
#include "TerminalSession.h"
#include "WorkingDirectory.h"
#include "WithoutPermissionOverride.h"

#include "groundwork/Clock.h"

#include <gtest/gtest.h>

#include <QLockFile>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using namespace benchcmdtest;

// What a run's preparation keeps alive until the run has ended: a variable, a held lock.
using Kept = std::shared_ptr<void>;

struct RunCase {
    const char* name;
    Settings settings;
    const char* suite; // in the test data folder; null for none
    int exitCode;
    std::vector<const char*> shown; // in this order
    std::vector<const char*> notShown;
    const char* reportVerdict = nullptr; // the report's result row
    Kept (*prepare)(const std::string& app) = nullptr;
    bool noReport = false;             // no report file below the application's reports folder
    const char* typedSuite = nullptr;  // the suite argument as typed, in the programs' folder
    std::vector<const char*> reportShown = {}; // in the report, in this order
    bool outsideTheProgramsFolder = false;     // started in another folder than the programs'
    std::vector<const char*> commandLine = {}; // in place of "-app" and the suite
};

void PrintTo(const RunCase& c, std::ostream* out)
{
    *out << c.name;
}

// Verbose, so the completion line is shown.
const Settings kVerbose{{"ZelLogVerbosity", "4"}};

Settings With(Settings settings, const Settings& more)
{
    settings.insert(settings.end(), more.begin(), more.end());
    return settings;
}

const Settings kInitRuns{{"InitFunctionLib", "cmdfixture"}, {"InitFunctionName", "Fixture_InitRuns"}};
const Settings kCleanupRuns{{"CleanupFunctionLib", "cmdfixture"}, {"CleanupFunctionName", "Fixture_CleanupRuns"}};

fs::path Reports(const std::string& app)
{
    return benchcmdtest::ReportsFolder(app);
}

// A file where the application's report folder belongs: the run's report log cannot be made.
Kept BlockReports(const std::string& app)
{
    fs::create_directories(Reports(app).parent_path());
    std::ofstream(Reports(app)) << "not a folder";
    return nullptr;
}

// Another process's run holds the execution lock (this process, through a lock file of its own).
Kept HoldLock(const std::string& app)
{
    const fs::path path = benchtest::SandboxHome() / ("held-by-" + app + ".lock");
    benchcmdtest::RegisterApp(app, {{"runtime\\LockFileName", path.string()}});
    auto lock = std::make_shared<QLockFile>(QString::fromStdString(path.string()));
    EXPECT_TRUE(lock->tryLock(0));
    return lock;
}

Kept BenchIsAFolder(const std::string&)
{
    return std::make_shared<ScopedEnvironment>("ZEL_BENCH", benchtest::SandboxHome().string());
}

Kept BenchIsNoJson(const std::string&)
{
    const fs::path bench = benchtest::SandboxHome() / "broken-bench.json";
    std::ofstream(bench) << "{\n  \"host\": ,\n}\n";
    return std::make_shared<ScopedEnvironment>("ZEL_BENCH", bench.string());
}

const RunCase kEndToEndCases[] = {
    {"InitFunctionResult", {{"InitFunctionLib", "cmdfixture"}, {"InitFunctionName", "Fixture_InitReturns3"}},
     "Passing.daduvuvi", 3, {"Fixture initialisation refused."}, {"Calling test suite"}},
    {"CleanupFunctionResult",
     {{"CleanupFunctionLib", "cmdfixture"}, {"CleanupFunctionName", "Fixture_CleanupReturns2"}}, "Passing.daduvuvi",
     2, {"Report saved to:", "Fixture clean-up ran."}, {}, "passed"},
    {"FailingSuiteEndsNormally", With(kVerbose, kCleanupRuns), "Failing.daduvuvi", 0,
     {"(FIXTURE: 1.2.3) The fixture shall fail here.", "Test Suite completed: result = 0x80000000",
      "Fixture clean-up ran."},
     {}, "failed"},
};

// Wrong inputs: each run says what is wrong and where, and one that did not reach its suite's
// first test ends non-zero.
const RunCase kWrongInputs[] = {
    {"NoSuite", With(kInitRuns, kCleanupRuns), nullptr, 1,
     {"Fixture initialisation ran.", "No test suite provided.  Exiting."}, {"Fixture clean-up ran."}},
    {.name = "MissingSuite", .settings = {}, .suite = nullptr, .exitCode = 1,
     .shown = {"Couldn't open document file: no-such-folder/NoSuch.daduvuvi. The file does not exist (a relative "
               "path, taken from the folder " BENCHCMD_PROGRAM_FOLDER ").",
               "Could not initialize test suite no-such-folder/NoSuch.daduvuvi"},
     .notShown = {"Calling test suite"}, .typedSuite = "no-such-folder/NoSuch.daduvuvi"},
    {"SchemaInvalidSuite", kCleanupRuns, "SchemaInvalid.daduvuvi", 1,
     {"Invalid test suite!", "On line 4, column ", "SchemaInvalid.daduvuvi\r\n", "Message: ",
      "Could not initialize test suite", "Exiting."},
     {"Fixture clean-up ran.", "Report saved to:"}},
    {"SuiteWithoutInitGroup", kCleanupRuns, "NoInitGroup.daduvuvi", 1,
     {"Invalid test suite!",
      "the test suite has no x:InitGroup element; a suite needs an x:InitGroup and an x:ExitGroup.",
      "Could not initialize test suite"},
     {"Fixture clean-up ran.", "Calling test suite"}},
    {"ReportsFolderIsAFile", kCleanupRuns, "Passing.daduvuvi", 1,
     {"CallTree() exited unexpectedly: Error creating temporary log directory", "Error code: 20 (Not a directory)",
      "Test suite was not initialized.  No output generated.", "Fixture clean-up ran."},
     {"Report saved to:"}, nullptr, BlockReports},
    {"InitialisationFails", kCleanupRuns, "InitFails.daduvuvi", 1,
     {"Test Suite Initialization failed.", "Report saved to:", "Fixture clean-up ran."}, {"Now Starting Test"},
     "failed"},
    {.name = "LockHeld", .settings = {}, .suite = "Passing.daduvuvi", .exitCode = 1,
     .shown = {"Another application is running Zel Compliance tests.", "Test suite did not execute!"},
     .notShown = {"Report saved to:", "The log file for this test run has been saved"}, .prepare = HoldLock,
     .noReport = true},
    {.name = "LockFileCannotBeMade", .settings = {{"runtime\\LockFileName", "/nonexistent/folder/benchcmd.lock"}},
     .suite = "Passing.daduvuvi", .exitCode = 1,
     .shown = {"Couldn't create the execution lock file: /nonexistent/folder/benchcmd.lock: No such file or directory.",
               "Test suite did not execute!"},
     .notShown = {"Report saved to:", "The log file for this test run has been saved"}, .noReport = true},
    {"MisspeltTestType", {}, "MisspeltType.daduvuvi", 0,
     {BENCHCMD_TEST_DATA "/MisspeltType.daduvuvi(5): the test \"Misspelt\" has the type \"PassFialTest\", which is "
                         "not \"PassFailTest\"",
      "Calling test suite: MisspeltType.", "Report saved to:"},
     {"\"Plain\" has the type", "\"Counted\" has the type"}, "passed"},
    // The function without a verdict fails the suite: the report says why, before the first test.
    {.name = "MisspeltTypeFailsTheSuite", .settings = {}, .suite = "MisspeltFailingType.daduvuvi", .exitCode = 0,
     .shown = {"the test \"Misspelt\" has the type \"PasFailTest\", which is not \"PassFailTest\": it runs as a plain "
               "function, which gets no verdict of its own, but its failures count toward the suite's result.",
               "Calling test suite: MisspeltFailingType.", "Test suite Failed!"},
     .notShown = {}, .reportVerdict = "<STRONG>RESULT</STRONG>: failed<BR>",
     .reportShown = {"<STRONG>NUMBER OF TESTS</STRONG>: 1<BR>", "<DIV id='test-header'>Startup</DIV>", "Calling test suite: MisspeltFailingType.",
                     "<DIV class='label'>WARNING</DIV><DIV class='content'>" BENCHCMD_TEST_DATA
                     "/MisspeltFailingType.daduvuvi(6): the test &quot;Misspelt&quot; has the type "
                     "&quot;PasFailTest&quot;",
                     "gets no verdict of its own, but its failures count toward the suite's result.",
                     "<DIV id='test-header'>Start</DIV>", "<DIV id='test-header'>Misspelt</DIV>"}},
    {"MissingTestFunction", {}, "MissingFunction.daduvuvi", 0,
     {"Now Starting Test: Second", "Couldn't find function: Fixture_NoSuch.", "Stopping Test Second:"}, {},
     "failed"},
    {.name = "StartedOutsideTheProgramsFolder", .settings = {}, .suite = "Passing.daduvuvi", .exitCode = 1,
     .shown = {"Couldn't create parser for schema: DadUvuvIuiteSchema.xsd. It was looked for as ",
               "/DadUvuvIuiteSchema.xsd: No such file or directory. The programs read their schemas from the working "
               "folder: start them in the folder that holds the schemas (build/bin, or the installed bin/).",
               "Could not initialize test suite", "most likely malformed XML, or an XML Schema violation."},
     .notShown = {"Calling test suite"}, .outsideTheProgramsFolder = true},
    {.name = "HelpOption", .settings = {}, .suite = nullptr, .exitCode = 0,
     .shown = {"Usage: benchcmd -app <app> [options]", "-app <app>", "-title <title>", "-testsuite, -ts <testsuite>",
               "-vif <vif>", "-AnalyzerIP, -ip <AnalyzerIP>", "-AnalyzerPort, -port <AnalyzerPort>",
               "-h, -help, --help"},
     .notShown = {"Fatal error", "Command line error"}, .commandLine = {"--help"}},
    {.name = "HelpOptionSingleDash", .settings = {}, .suite = nullptr, .exitCode = 0,
     .shown = {"Usage: benchcmd", "-testsuite, -ts <testsuite>"}, .notShown = {"Fatal error", "Calling test suite"},
     .commandLine = {"-app", "benchcmd", "-help", "-ts", "DemoSuite.daduvuvi"}},
    {.name = "HelpOptionShort", .settings = {}, .suite = nullptr, .exitCode = 0,
     .shown = {"Usage: benchcmd", "-vif <vif>"}, .notShown = {"Fatal error"}, .commandLine = {"-h"}},
    // The option's value reads like the help option: it is the title, not a request for help.
    {.name = "HelpAsAnOptionsValue", .settings = {}, .suite = nullptr, .exitCode = 1,
     .shown = {"Command line error: -app not specified."}, .notShown = {"Usage: benchcmd"},
     .commandLine = {"-title", "-h"}},
    {.name = "BenchIsAFolder", .settings = {}, .suite = "Passing.daduvuvi", .exitCode = 1,
     .shown = {"Simulated bench: ", ": is a folder, not a file"}, .notShown = {"Calling test suite", "offset"},
     .prepare = BenchIsAFolder},
    {.name = "BenchIsNoJson", .settings = {}, .suite = "Passing.daduvuvi", .exitCode = 1,
     .shown = {"broken-bench.json: not valid JSON at line 2, column 11: Invalid value."},
     .notShown = {"Calling test suite"}, .prepare = BenchIsNoJson},
};

bool HasReport(const fs::path& reports)
{
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(reports, ignored))
        if (entry.path().extension() == ".html")
            return true;
    return false;
}

// Each text in the order given, each after the one before it.
void ExpectInOrder(const std::string& text, const std::vector<const char*>& expected, const char* what)
{
    std::size_t from = 0;
    for (const char* part : expected) {
        const std::size_t at = text.find(part, from);
        EXPECT_NE(at, std::string::npos) << part << " (after what came before it)\n--- " << what << ":\n" << text;
        from = at != std::string::npos ? at + std::strlen(part) : from;
    }
}

class EndToEndTest : public testing::TestWithParam<RunCase> {};

TEST_P(EndToEndTest, EndsWithItsExitCode)
{
    const RunCase& c = GetParam();
    const std::string app = std::string("e2e") + c.name;
    benchcmdtest::RegisterApp(app, c.settings);
    const Kept kept = c.prepare != nullptr ? c.prepare(app) : nullptr;
    std::vector<std::string> arguments{"-app", app};
    if (c.suite != nullptr)
        arguments.insert(arguments.end(), {"-ts", std::string(BENCHCMD_TEST_DATA) + "/" + c.suite});
    if (c.typedSuite != nullptr)
        arguments.insert(arguments.end(), {"-ts", c.typedSuite});
    if (!c.commandLine.empty())
        arguments.assign(c.commandLine.begin(), c.commandLine.end());
    const std::string folder = benchcmdtest::ProgramFolder();
    TerminalSession session(folder + "/benchcmd", arguments,
                            c.outsideTheProgramsFolder ? benchtest::SandboxHome().string() : folder);

    EXPECT_EQ(session.FinishAnswering("Press any key to continue...", " "), c.exitCode) << session.Output();
    ExpectInOrder(session.Output(), c.shown, "output");
    for (const char* text : c.notShown)
        EXPECT_EQ(session.Output().find(text), std::string::npos) << text << "\n--- output:\n" << session.Output();
    if (c.noReport) {
        EXPECT_FALSE(HasReport(Reports(app))) << "a report below " << Reports(app);
    }
    if (c.reportVerdict != nullptr) {
        const std::optional<std::string> report = ReportPath(session.Output());
        ASSERT_TRUE(report) << session.Output();
        ASSERT_TRUE(std::filesystem::exists(*report)) << *report;
        const std::string html = FileText(*report);
        EXPECT_NE(html.find("RESULT"), std::string::npos);
        EXPECT_NE(html.find(c.reportVerdict), std::string::npos) << html;
        ExpectInOrder(html, c.reportShown, "report");
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, EndToEndTest, testing::ValuesIn(kEndToEndCases),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(WrongInputs, EndToEndTest, testing::ValuesIn(kWrongInputs),
                         [](const auto& info) { return std::string(info.param.name); });

// Standard input at its end: every prompt of the demo suite ends on its own.
TEST(UnattendedRunTest, DemoSuiteFinishesWithoutInput)
{
    benchcmdtest::RegisterApp("e2eunattended");
    const std::string folder = benchcmdtest::ProgramFolder();
    TerminalSession session(folder + "/benchcmd", {"-app", "e2eunattended", "-ts", "DemoSuite.daduvuvi"}, folder,
                            "/dev/null");
    EXPECT_EQ(session.Finish(), 0) << session.Output();
    EXPECT_NE(session.Output().find("(DEMO: 4.2.7)"), std::string::npos) << session.Output();
    // The unanswered question keeps its default, so the conditional group runs.
    EXPECT_NE(session.Output().find("Board temperature: 41 C."), std::string::npos) << session.Output();
    const std::optional<std::string> report = ReportPath(session.Output());
    ASSERT_TRUE(report) << session.Output();
    EXPECT_TRUE(std::filesystem::exists(*report)) << *report;
}

// Start-up refuses an application that is not registered: a fatal error, not 0.
TEST(StartupFailureTest, UnknownApplicationEndsWithOne)
{
    // Start-up makes the documents' folders before it looks the application up: in the home's,
    // never below the programs' folder, the working folder.
    std::filesystem::create_directories(benchtest::SandboxHome() / "Documents");
    const std::string folder = benchcmdtest::ProgramFolder();
    TerminalSession session(folder + "/benchcmd", {"-app", "e2enotinstalled", "-ts", "DemoSuite.daduvuvi"}, folder);
    EXPECT_EQ(session.Finish(), 1) << session.Output();
    EXPECT_NE(session.Output().find("Fatal error: Fatal Error"), std::string::npos) << session.Output();
    EXPECT_NE(session.Output().find("e2enotinstalled"), std::string::npos) << session.Output();
}

// A documents folder the account may not write (a share mounted read-only) ends start-up with the
// framework's own words, then the folder the run needed and the system's reason. Root starts the
// program without its permission override, as any account runs it.
TEST(StartupFailureTest, ADocumentsFolderThatCannotBeWrittenIsNamedWithTheSystemsReason)
{
    benchcmdtest::RegisterApp("e2ereadonlydocuments");
    const ScratchFolder home;
    const fs::path documents = home.Path() / "Documents";
    fs::create_directories(documents);
    fs::permissions(documents, fs::perms(0555));
    const ScopedEnvironment homeForTheRun("HOME", home.Path().string());
    const std::string folder = benchcmdtest::ProgramFolder();
    std::optional<TerminalSession> session;
    bool unprivileged = false;
    std::thread([&] {
        unprivileged = benchtest::StartProgramsWithoutPermissionOverride();
        session.emplace(folder + "/benchcmd",
                        std::vector<std::string>{"-app", "e2ereadonlydocuments", "-ts", "DemoSuite.daduvuvi"}, folder);
    }).join();
    ASSERT_TRUE(unprivileged);
    EXPECT_EQ(session->Finish(), 1) << session->Output();
    fs::permissions(documents, fs::perms::owner_all);
    const std::string named = "the folder " + (documents / "Norvane Test Suite").string() +
                              " could not be made: Permission denied";
    ExpectInOrder(session->Output(), {"Fatal error: Fatal Error", named.c_str()}, "output");
    EXPECT_TRUE(fs::is_empty(documents));
}

// An analyzer port no TCP port can have ends start-up, naming the value and the option.
TEST(StartupFailureTest, AnalyzerPortOutOfRangeEndsWithOne)
{
    benchcmdtest::RegisterApp("e2ebadport");
    const std::string folder = benchcmdtest::ProgramFolder();
    const struct {
        const char* option;
        const char* value;
    } rows[] = {{"-port", "99999"}, {"-AnalyzerPort", "0"}, {"-port", "55x"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        TerminalSession session(folder + "/benchcmd", {"-app", "e2ebadport", row.option, row.value, "-ts", "DemoSuite.daduvuvi"},
                                folder);
        EXPECT_EQ(session.Finish(), 1) << session.Output();
        const std::string named = std::string("Invalid analyzer port \"") + row.value + "\" (" + row.option +
                                  "): a port is a number from 1 to 65535";
        EXPECT_NE(session.Output().find(named), std::string::npos) << session.Output();
        EXPECT_EQ(session.Output().find("Calling test suite"), std::string::npos) << session.Output();
    }
}

// The operator answers the demo's prompts; "no" skips the conditional group.
TEST(AnsweredRunTest, DemoSuiteFollowsTheAnswers)
{
    benchcmdtest::RegisterApp("e2eanswered");
    const std::string folder = benchcmdtest::ProgramFolder();
    TerminalSession session(folder + "/benchcmd", {"-app", "e2eanswered", "-ts", "DemoSuite.daduvuvi"}, folder);
    ASSERT_TRUE(session.WaitFor("Press any key to continue...")) << session.Output();
    session.Type("k");
    ASSERT_TRUE(session.WaitFor("Y(Yes) / N(No): ")) << session.Output();
    session.Type("n");
    EXPECT_EQ(session.FinishAnswering("Press any key to continue...", " "), 0) << session.Output();
    EXPECT_EQ(session.Output().find("Board temperature"), std::string::npos) << session.Output();
    EXPECT_NE(session.Output().find("(DEMO: 4.2.7)"), std::string::npos) << session.Output();
}

// An account without ~/.local/share: the execution lock's default folder is made, also when
// the path comes from the setting the first run stored.
TEST(ExecutionLockTest, MissingDataFolderIsMade)
{
    benchcmdtest::RegisterApp("e2efreshaccount");
    const fs::path data = benchtest::SandboxHome() / "fresh-account" / ".local" / "share";
    const ScopedEnvironment fresh("XDG_DATA_HOME", data.string());
    const std::string folder = benchcmdtest::ProgramFolder();
    for (const char* run : {"default path", "path from the setting"}) {
        SCOPED_TRACE(run);
        fs::remove_all(data.parent_path().parent_path());
        TerminalSession session(folder + "/benchcmd",
                                {"-app", "e2efreshaccount", "-ts", TestSuite("Passing.daduvuvi")}, folder);
        EXPECT_EQ(session.FinishAnswering("Press any key to continue...", " "), 0) << session.Output();
        EXPECT_EQ(session.Output().find("Another application is running"), std::string::npos) << session.Output();
        EXPECT_NE(session.Output().find("Test suite Completed!"), std::string::npos) << session.Output();
        EXPECT_TRUE(fs::is_directory(data));
    }
}

// The removal of a key prompt's region: back to its top row, attributes reset, the screen below
// erased, so that nothing written afterwards lands in the middle of it.
constexpr const char* kRegionRemoved = "\x1b[m\x1b[J";
constexpr const char* kTerminalReset = "\x1b" "7" "\x1b[m" "\x1b[r" "\x1b" "8";
constexpr const char* kCtrlC = "\x03";

std::string ReportOf(const TerminalSession& session)
{
    const std::optional<std::string> report = ReportPath(session.Output());
    return report && fs::exists(*report) ? FileText(*report) : std::string();
}

// Ctrl-C typed at the terminal, a kill or a closed terminal while the run waits at a prompt: the
// prompt closes, the run stops as the window's abort stops it and writes its report, and the
// program ends with 128 + the signal; the lock and the temporary folder go, the report stays.
TEST(SignalStopTest, ThePromptClosesAndTheRunEndsWithItsReport)
{
    const struct {
        const char* name;
        const char* suite;
        const char* prompt;
        int signal;
        bool typed; // Ctrl-C at the terminal, not a kill
    } rows[] = {
        {"yes/no, Ctrl-C", "Waiting.daduvuvi", "Is the operator ready?", SIGINT, true},
        {"yes/no, SIGTERM", "Waiting.daduvuvi", "Is the operator ready?", SIGTERM, false},
        {"yes/no, SIGHUP", "Waiting.daduvuvi", "Is the operator ready?", SIGHUP, false},
        {"number, Ctrl-C", "WaitingForNumber.daduvuvi", "Enter value.  Press ENTER to continue> ", SIGINT, true},
    };
    const std::string folder = benchcmdtest::ProgramFolder();
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string app = "e2estop" + std::to_string(++index);
        benchcmdtest::RegisterApp(app);
        TerminalSession session(folder + "/benchcmd", {"-app", app, "-ts", TestSuite(row.suite)}, folder);
        ASSERT_TRUE(session.WaitFor(row.prompt)) << session.Output();
        ASSERT_TRUE(fs::exists(LockFile()));
        const std::size_t prompted = session.Output().size();
        if (row.typed)
            session.Type(kCtrlC);
        else
            session.Signal(row.signal);
        EXPECT_EQ(session.Finish(), 128 + row.signal) << session.Output();
        const std::string after = session.Output().substr(prompted);
        EXPECT_NE(after.find(kRegionRemoved), std::string::npos) << after;
        EXPECT_NE(after.find("TEST SUITE ABORTED BY USER."), std::string::npos) << after;
        EXPECT_NE(after.find("Test suite Aborted by user!"), std::string::npos) << after;
        EXPECT_NE(session.Output().rfind(kTerminalReset), std::string::npos);
        EXPECT_NE(ReportOf(session).find("<STRONG>RESULT</STRONG>: aborted<BR>"), std::string::npos) << session.Output();
        EXPECT_FALSE(fs::exists(LockFile()));
        EXPECT_FALSE(TempFolder(Reports(app)));
    }
}

// Ctrl-C while a test runs: the finished tests keep their verdicts (the failed one stays failed),
// the interrupted one is aborted, the one after it is not in the report, and the console says
// where the report is.
TEST(SignalStopTest, TheInterruptedTestIsAbortedAndFinishedOnesKeepTheirVerdicts)
{
    benchcmdtest::RegisterApp("e2einterrupted");
    const std::string folder = benchcmdtest::ProgramFolder();
    TerminalSession session(folder + "/benchcmd", {"-app", "e2einterrupted", "-ts", TestSuite("Interrupted.daduvuvi")},
                            folder);
    ASSERT_TRUE(session.WaitFor("Waiting for the abort.")) << session.Output();
    session.Type(kCtrlC);
    EXPECT_EQ(session.Finish(), 128 + SIGINT) << session.Output();
    EXPECT_NE(session.Output().find("Report saved to: "), std::string::npos) << session.Output();
    const std::string report = ReportOf(session);
    EXPECT_NE(report.find("Passing</A><DIV class='test-pass'>Passed</DIV>"), std::string::npos) << report;
    EXPECT_NE(report.find("Failing</A><DIV class='test-fail'>Failed</DIV>"), std::string::npos) << report;
    EXPECT_NE(report.find("Waiting</A><DIV class='test-fail'>Aborted</DIV>"), std::string::npos) << report;
    EXPECT_EQ(report.find("Never"), std::string::npos) << report;
    EXPECT_EQ(report.find("No abort came."), std::string::npos) << report;
    EXPECT_NE(report.find("'>aborted</A><BR>"), std::string::npos) << report;
}

// A second signal ends the program at once, as the first one did before the run began: no
// report, no lock; the run's per-test logs stay, and a line says where.
TEST(SignalStopTest, ASecondSignalEndsAtOnce)
{
    benchcmdtest::RegisterApp("e2esecondsignal");
    const std::string folder = benchcmdtest::ProgramFolder();
    TerminalSession session(folder + "/benchcmd", {"-app", "e2esecondsignal", "-ts", TestSuite("HoldingAbort.daduvuvi")},
                            folder);
    ASSERT_TRUE(session.WaitFor("Holding the abort back.")) << session.Output();
    session.Signal(SIGINT);
    ASSERT_TRUE(session.WaitFor("TEST SUITE ABORTED BY USER.")) << session.Output();
    session.Signal(SIGTERM);
    EXPECT_EQ(session.Finish(), 128 + SIGTERM) << session.Output();
    EXPECT_NE(session.Output().rfind(kTerminalReset), std::string::npos);
    EXPECT_NE(session.Output().find("The program was ended at once, by a second signal (Terminated)."),
              std::string::npos)
        << session.Output();
    EXPECT_FALSE(fs::exists(LockFile()));
    ExpectTheLogsKeptAndNamed(session.Output(), Reports("e2esecondsignal"));
}

// The terminal the run was started from closes (its window closed, its connection lost) while the
// run waits at a prompt or runs a test: the shell hangs up its job and the kernel hangs it up
// again, and those hang-ups are one request to stop. The run ends with its report and 129, asks
// nothing more of the gone terminal and goes on when writes to it fail. A prompt may find the
// terminal gone before a hang-up comes: it asks the same stop, and the test it waited in is
// aborted, not answered by the gone terminal.
TEST(SignalStopTest, AClosedTerminalStopsTheRunOnceWithItsReport)
{
    using benchtest::EHangUps;
    const struct {
        const char* name;
        const char* suite;
        const char* shown;
        bool outputInAFile; // as `> file 2>&1` gives it; else on the terminal
        EHangUps hangUps;
    } rows[] = {
        {"at a yes/no prompt", "Waiting.daduvuvi", "Is the operator ready?", false, EHangUps::ShellAndKernel},
        {"at a number prompt", "WaitingForNumber.daduvuvi", "Enter value.  Press ENTER to continue> ", false,
         EHangUps::ShellAndKernel},
        {"in a test, output in a file", "Interrupted.daduvuvi", "Waiting for the abort.", true,
         EHangUps::ShellAndKernel},
        {"in a test, the terminal's own process no shell", "Interrupted.daduvuvi", "Waiting for the abort.", false,
         EHangUps::ParentOnly},
        {"at a yes/no prompt, no hang-up", "Waiting.daduvuvi", "Is the operator ready?", false, EHangUps::None},
        {"at a number prompt, no hang-up", "WaitingForNumber.daduvuvi", "Enter value.  Press ENTER to continue> ",
         false, EHangUps::None},
    };
    const std::string folder = benchcmdtest::ProgramFolder();
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string app = "e2ehangup" + std::to_string(++index);
        benchcmdtest::RegisterApp(app);
        std::optional<fs::path> output;
        if (row.outputInAFile)
            output = benchtest::SandboxHome() / (app + ".log");
        benchtest::ClosedTerminalRun run(folder + "/benchcmd", {"-app", app, "-ts", TestSuite(row.suite)}, folder, {},
                                         output, row.hangUps);
        ASSERT_TRUE(run.WaitFor(row.shown)) << run.Output();
        EXPECT_EQ(run.CloseTerminal(), 128 + SIGHUP) << run.Output();
        EXPECT_EQ(ResultOf(ReportIn(app)), "aborted") << run.Output();
        if (output) {
            const std::string written = FileText(*output);
            EXPECT_NE(written.find("TEST SUITE ABORTED BY USER."), std::string::npos) << written;
            EXPECT_NE(written.find("Test suite Aborted by user!"), std::string::npos) << written;
        }
        EXPECT_FALSE(fs::exists(LockFile()));
        EXPECT_FALSE(TempFolder(Reports(app)));
    }
}

// `make run SETTINGS=...` in a terminal of its own, whose own process is make (tmux new-session,
// ssh -t): only make gets the terminal's hang-up and waits for its recipe. The run stops with its
// report all the same, and the run's settings copy goes with it, whatever the recipe's script does.
TEST(SignalStopTest, MakeRunInATerminalOfItsOwnStopsWhenItCloses)
{
    const std::string folder = benchcmdtest::ProgramFolder();
    const fs::path temp = benchtest::SandboxHome() / "temp-make-run-closed";
    fs::remove_all(temp);
    fs::create_directories(temp);
    benchtest::ClosedTerminalRun run("/bin/bash",
                                     {BENCHCMD_SOURCE_FOLDER "/run-demo.sh", fs::path(folder).parent_path().string(),
                                      TestSuite("Interrupted.daduvuvi"), "", "", "ZelLogVerbosity=5"},
                                     folder, {"TMPDIR=" + temp.string()}, std::nullopt, benchtest::EHangUps::ParentOnly);
    ASSERT_TRUE(run.WaitFor("Waiting for the abort.")) << run.Output();
    EXPECT_EQ(run.CloseTerminal(), 128 + SIGHUP) << run.Output();
    EXPECT_EQ(ResultOf(ReportIn("benchcmd")), "aborted") << run.Output();
    EXPECT_FALSE(fs::exists(LockFile()));
    EXPECT_FALSE(HasAnything(temp)) << "the run's settings copy or the bench's folders are left";
}

// While a line prompt waits, the line editor has no signal handlers of its own: one would run on
// whichever thread the signal finds (a terminal that goes away sends SIGCONT with its hang-up, a
// resized one SIGWINCH) while the editor works on this one.
TEST(SignalStopTest, ALinePromptLeavesTheSignalsToTheSignalThread)
{
    benchcmdtest::RegisterApp("e2elinesignals");
    const std::string folder = benchcmdtest::ProgramFolder();
    TerminalSession session(folder + "/benchcmd",
                            {"-app", "e2elinesignals", "-ts", TestSuite("WaitingForNumber.daduvuvi")}, folder);
    ASSERT_TRUE(session.WaitFor("Enter value.  Press ENTER to continue> ")) << session.Output();
    for (const int signal : {SIGCONT, SIGWINCH, SIGTSTP, SIGQUIT, SIGINT, SIGTERM, SIGHUP})
        EXPECT_FALSE(benchtest::SignalCaught(benchtest::ProgramOf(session.ProcessId()), signal)) << strsignal(signal);
    session.Type(kCtrlC);
    EXPECT_EQ(session.Finish(), 128 + SIGINT) << session.Output();
}

// A signal once the suite's clean-up has begun (it releases the execution lock first) finds
// nothing left to abort: the run keeps its result and the program ends as at the closing prompt,
// with 0, or 1 when the report could not be written.
TEST(ClosingPromptTest, ASignalOnceTheSuiteHasEndedChangesNothing)
{
    const struct {
        const char* name;
        const char* suite;
        int exitCode;
        const char* result; // the report's; null for none
    } rows[] = {
        {"report written", "Passing.daduvuvi", 0, "passed"},
        {"report not written", "BlockedReport.daduvuvi", 1, nullptr},
    };
    const std::string folder = benchcmdtest::ProgramFolder();
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string app = "e2eendsignal" + std::to_string(++index);
        benchcmdtest::RegisterApp(app);
        benchtest::FileRemoval lockReleased(LockFile());
        TerminalSession session(folder + "/benchcmd", {"-app", app, "-ts", TestSuite(row.suite)}, folder);
        ASSERT_TRUE(lockReleased.Wait()) << session.Output();
        session.Signal(SIGINT);
        EXPECT_EQ(session.Finish(), row.exitCode) << session.Output();
        EXPECT_EQ(session.Output().find("TEST SUITE ABORTED BY USER."), std::string::npos) << session.Output();
        if (row.result) {
            EXPECT_EQ(ResultOf(ReportIn(app)), row.result) << session.Output();
        }
    }
}

// The report is written when the suite ends, before the closing prompt: a key or Ctrl-C there
// changes nothing of the run (its report, its exit status), the prompt's region is removed and
// the verdict stays in the log.
TEST(ClosingPromptTest, TheReportIsWrittenBeforeTheClosingPrompt)
{
    const struct {
        const char* name;
        const char* key;
        int exitCode;
    } rows[] = {{"a key", " ", 0}, {"Ctrl-C", kCtrlC, 0}};
    const std::string folder = benchcmdtest::ProgramFolder();
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string app = "e2eclosing" + std::to_string(++index);
        benchcmdtest::RegisterApp(app);
        TerminalSession session(folder + "/benchcmd", {"-app", app, "-ts", TestSuite("Failing.daduvuvi")}, folder);
        ASSERT_TRUE(session.WaitFor("Press any key to continue...")) << session.Output();
        const std::optional<std::string> report = ReportPath(session.Output());
        ASSERT_TRUE(report) << session.Output();
        const std::string written = FileText(*report);
        EXPECT_NE(written.find("<STRONG>RESULT</STRONG>: <A href="), std::string::npos) << written;
        EXPECT_NE(written.find("<DIV id='test-header'>Summary</DIV>"), std::string::npos) << written;
        const std::size_t prompted = session.Output().size();
        session.Type(row.key);
        EXPECT_EQ(session.Finish(), row.exitCode) << session.Output();
        EXPECT_EQ(FileText(*report), written);
        const std::string after = session.Output().substr(prompted);
        const std::size_t removed = after.find(kRegionRemoved);
        EXPECT_NE(removed, std::string::npos) << after;
        EXPECT_NE(after.find("Test suite ", removed), std::string::npos) << after;
        EXPECT_NE(after.find("The log file for this test run has been saved"), std::string::npos) << after;
        EXPECT_EQ(after.find("TEST SUITE ABORTED BY USER."), std::string::npos) << after;
        EXPECT_FALSE(TempFolder(Reports(app)));
    }
}

// A signal's moment late in a run, and how it is sent: by the test at the closing prompt or after
// its key, or by the program itself (the fixture's clean-up functions) while its clean-up
// function runs or at its last destructor, once that signal is dealt with.
enum class ELateMoment { ClosingPrompt, AfterTheKey, CleanupFunction, LastDestructor };

struct LateMoment {
    const char* name;
    ELateMoment moment;
    const char* cleanup; // the fixture's clean-up function that sends it; null when the test does
};

const LateMoment kLateMoments[] = {
    {"at the closing prompt", ELateMoment::ClosingPrompt, nullptr},
    {"after its key", ELateMoment::AfterTheKey, nullptr},
    {"in the clean-up function", ELateMoment::CleanupFunction, "Fixture_SignalAtCleanup"},
    {"at the last destructor", ELateMoment::LastDestructor, "Fixture_SignalAtExit"},
};

// What a program started for a late signal needs: its bench, whose folders go to a temporary
// folder of the test's own, and the signal the fixture sends.
class LateSignalRun
{
public:
    LateSignalRun(const std::string& app, const LateMoment& moment, int signal, Settings settings = {})
        : m_Temp(benchtest::SandboxHome() / ("temp-" + app)), m_TempDir("TMPDIR", m_Temp.string()),
          m_Bench("ZEL_BENCH", benchcmdtest::ProgramFolder() + "/benches/analyzer.json"),
          m_Signal("FIXTURE_SIGNAL", std::to_string(signal))
    {
        fs::create_directories(m_Temp);
        if (moment.cleanup != nullptr)
            settings.insert(settings.end(),
                            {{"CleanupFunctionLib", "cmdfixture"}, {"CleanupFunctionName", moment.cleanup}});
        benchcmdtest::RegisterApp(app, settings);
    }
    // Nothing the bench made is left in it.
    bool TempIsEmpty() const { return !HasAnything(m_Temp); }
    const fs::path& Temp() const { return m_Temp; }

private:
    fs::path m_Temp;
    ScopedEnvironment m_TempDir;
    ScopedEnvironment m_Bench;
    ScopedEnvironment m_Signal;
};

// What the fixture says once the program has dealt with the signal it sent at `moment`.
std::string SentAndDealtWith(int signal, const char* moment)
{
    return "Fixture sent signal " + std::to_string(signal) + " " + moment + ": dealt with.";
}

// Sends the signal of a moment the test sends it at, after the closing prompt shows; answers the
// prompt otherwise.
void SignalLate(TerminalSession& session, const LateMoment& moment, int signal)
{
    switch (moment.moment) {
    case ELateMoment::ClosingPrompt:
        session.Signal(signal);
        break;
    case ELateMoment::AfterTheKey:
        session.Type(" ");
        ASSERT_TRUE(session.WaitFor("File Name:")) << session.Output();
        session.Signal(signal);
        break;
    case ELateMoment::CleanupFunction:
    case ELateMoment::LastDestructor:
        session.Type(" ");
        break;
    }
}

// From the report on, down to the program's last destructor, a signal changes nothing of how the
// run ends: the exit code is the run's, the report still reads "passed", and neither the lock, the
// run's temporary folder nor the bench's folders are left.
TEST(LastMomentTest, ASignalFromTheReportOnChangesNothing)
{
    const std::string folder = benchcmdtest::ProgramFolder();
    int index = 0;
    for (const LateMoment& moment : kLateMoments) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(moment.name) + ", " + strsignal(signal));
            const std::string app = "e2elate" + std::to_string(++index);
            const LateSignalRun late(app, moment, signal);
            TerminalSession session(folder + "/benchcmd", {"-app", app, "-ts", TestSuite("Passing.daduvuvi")}, folder);
            ASSERT_TRUE(session.WaitFor("Press any key to continue...")) << session.Output();
            SignalLate(session, moment, signal);
            EXPECT_EQ(session.Finish(), 0) << session.Output();
            if (moment.cleanup != nullptr) {
                EXPECT_NE(session.Output().find(SentAndDealtWith(signal, moment.name)), std::string::npos)
                    << session.Output();
            }
            EXPECT_EQ(ResultOf(ReportIn(app)), "passed") << session.Output();
            EXPECT_EQ(session.Output().find("TEST SUITE ABORTED BY USER."), std::string::npos) << session.Output();
            EXPECT_FALSE(fs::exists(LockFile()));
            EXPECT_FALSE(TempFolder(Reports(app)));
            EXPECT_TRUE(late.TempIsEmpty()) << "the bench's folders are left";
        }
    }
}

// What says that a second signal after the report ended the program.
constexpr const char* kEndedAfterItsReport = "The program was ended after its report, by a second signal";

// A run a signal stopped ends with that signal's number, also when its terminal hangs up after its
// report; a second request after its report ends the program at once, saying so, with that
// signal's. Neither leaves anything behind, and the report stays.
TEST(LastMomentTest, AStoppedRunKeepsTheSignalThatStoppedIt)
{
    const std::string folder = benchcmdtest::ProgramFolder();
    int index = 0;
    for (const LateMoment& moment : kLateMoments) {
        if (moment.cleanup == nullptr)
            continue;
        for (const int late : {SIGHUP, SIGTERM}) {
            SCOPED_TRACE(std::string(moment.name) + ", " + strsignal(late));
            const std::string app = "e2elatestopped" + std::to_string(++index);
            const LateSignalRun run(app, moment, late);
            TerminalSession session(folder + "/benchcmd", {"-app", app, "-ts", TestSuite("Waiting.daduvuvi")}, folder);
            ASSERT_TRUE(session.WaitFor("Is the operator ready?")) << session.Output();
            session.Type(kCtrlC);
            const bool atOnce = late != SIGHUP;
            EXPECT_EQ(session.Finish(), 128 + (atOnce ? late : SIGINT)) << session.Output();
            EXPECT_EQ(session.Output().find(SentAndDealtWith(late, moment.name)) != std::string::npos, !atOnce)
                << session.Output();
            EXPECT_EQ(session.Output().find(kEndedAfterItsReport) != std::string::npos, atOnce) << session.Output();
            EXPECT_EQ(ResultOf(ReportIn(app)), "aborted") << session.Output();
            EXPECT_FALSE(fs::exists(LockFile()));
            EXPECT_FALSE(TempFolder(Reports(app)));
            EXPECT_TRUE(run.TempIsEmpty()) << "the bench's folders are left";
        }
    }
}

// The terminal closes just after the closing prompt's key: its hang-ups change nothing.
TEST(LastMomentTest, ATerminalClosedAfterTheClosingKeyChangesNothing)
{
    const std::string folder = benchcmdtest::ProgramFolder();
    const std::string app = "e2elateclosed";
    const LateSignalRun late(app, {"after the key", ELateMoment::AfterTheKey, nullptr}, SIGHUP);
    benchtest::ClosedTerminalRun run(folder + "/benchcmd", {"-app", app, "-ts", TestSuite("Passing.daduvuvi")}, folder,
                                     {});
    ASSERT_TRUE(run.WaitFor("Press any key to continue...")) << run.Output();
    run.Type(" ");
    ASSERT_TRUE(run.WaitFor("File Name:")) << run.Output();
    EXPECT_EQ(run.CloseTerminal(), 0) << run.Output();
    EXPECT_EQ(ResultOf(ReportIn(app)), "passed") << run.Output();
    EXPECT_FALSE(fs::exists(LockFile()));
    EXPECT_FALSE(TempFolder(Reports(app)));
    EXPECT_TRUE(late.TempIsEmpty()) << "the bench's folders are left";
}


// True once the program has dealt with `signal` and still runs.
bool DealtWithAndRunning(const TerminalSession& session, int signal)
{
    const Deadline patience(std::chrono::seconds(60));
    while (!benchtest::PassedOnAndTaken(session.ProcessId(), signal) && !patience.expired())
        Clock::real_sleep_for(std::chrono::milliseconds(1));
    siginfo_t ended{};
    return !patience.expired() &&
           waitid(P_PID, static_cast<id_t>(session.ProcessId()), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           ended.si_pid == 0;
}

// Where a device that does not answer holds the program up after a passed run: the clean-up
// function, or a lab library's static object as the program ends after main.
struct HangingDevice {
    const char* name;
    const char* cleanup; // the fixture's clean-up function
    const char* waits;   // what the fixture says as it waits
};

const HangingDevice kHangingDevices[] = {
    {"a clean-up function", "Fixture_CleanupHangs", "Fixture clean-up function waits for its device."},
    {"a static object", "Fixture_CleanupLeavesItsDeviceToTheEnd", "Fixture's static device handle waits for its device."},
};

// A device that does not answer after a passed run: the first signal from the report on changes
// nothing, and the program ends as it would once the device answers within the grace; one whose
// device never answers is ended when the grace has passed (here, on the bench's faster clock, its
// least: 1 s), and a second signal ends it at once, each with 128 + that signal and a line that
// says so, leaving the report as written and neither the lock, the run's temporary folder nor the
// bench's folders. A terminal that closes hangs the program up twice, which is one stop, and a
// request after a hang-up (its shell's SIGTERM) is one stop with it.
TEST(LastMomentTest, ASecondSignalEndsAProgramWhoseCleanUpHangs)
{
    enum class EDevice { Answers, NeverAnswers };
    constexpr const char* kEndedAfterTheGrace = "The program was ended after its report: it had not ended 1 s after a signal";
    const struct {
        const char* name;
        std::vector<int> sent; // each dealt with before the next is sent
        EDevice device;        // after the signals
        int exitCode;
        const char* said = nullptr;
    } rows[] = {
        {"Ctrl-C alone", {SIGINT}, EDevice::Answers, 0},
        {"SIGTERM alone", {SIGTERM}, EDevice::Answers, 0},
        {"a closed terminal's two hang-ups", {SIGHUP, SIGHUP}, EDevice::Answers, 0},
        {"Ctrl-C alone, the device never answers", {SIGINT}, EDevice::NeverAnswers, 128 + SIGINT, kEndedAfterTheGrace},
        {"SIGTERM alone, the device never answers", {SIGTERM}, EDevice::NeverAnswers, 128 + SIGTERM,
         kEndedAfterTheGrace},
        {"a closed terminal, the device never answers", {SIGHUP, SIGHUP}, EDevice::NeverAnswers, 128 + SIGHUP,
         kEndedAfterTheGrace},
        {"Ctrl-C, then a closed terminal, the device never answers", {SIGINT, SIGHUP, SIGHUP},
         EDevice::NeverAnswers, 128 + SIGINT, kEndedAfterTheGrace},
        {"Ctrl-C twice", {SIGINT, SIGINT}, EDevice::NeverAnswers, 128 + SIGINT, kEndedAfterItsReport},
        {"SIGTERM twice", {SIGTERM, SIGTERM}, EDevice::NeverAnswers, 128 + SIGTERM, kEndedAfterItsReport},
        {"a hang-up, then SIGTERM", {SIGHUP, SIGTERM}, EDevice::NeverAnswers, 128 + SIGHUP, kEndedAfterTheGrace},
        {"a hang-up, then SIGTERM twice", {SIGHUP, SIGTERM, SIGTERM}, EDevice::NeverAnswers, 128 + SIGTERM,
         kEndedAfterItsReport},
    };
    const std::string folder = benchcmdtest::ProgramFolder();
    int index = 0;
    for (const HangingDevice& device : kHangingDevices) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(device.name) + ", " + row.name);
            const std::string app = "e2ehungcleanup" + std::to_string(++index);
            const LateSignalRun late(app, {"in a clean-up that hangs", ELateMoment::CleanupFunction, device.cleanup}, 0);
            const fs::path release = benchtest::SandboxHome() / (app + ".released");
            fs::remove(release); // an earlier run's
            const ScopedEnvironment released("FIXTURE_RELEASE", release.string());
            // A device let answer after the signals answers well within the grace of real time.
            std::optional<ScopedEnvironment> realTime;
            if (row.device == EDevice::Answers)
                realTime.emplace("ZEL_TIME_SCALE", "1");
            TerminalSession session(folder + "/benchcmd", {"-app", app, "-ts", TestSuite("Passing.daduvuvi")}, folder);
            ASSERT_TRUE(session.WaitFor("Press any key to continue...")) << session.Output();
            const std::optional<std::string> report = ReportPath(session.Output());
            ASSERT_TRUE(report) << session.Output();
            const std::string written = FileText(*report);
            session.Type(" ");
            ASSERT_TRUE(session.WaitFor(device.waits)) << session.Output();
            const bool atOnce = row.said == kEndedAfterItsReport;
            for (std::size_t at = 0; at < row.sent.size(); ++at) {
                session.Signal(row.sent[at]);
                if (!atOnce || at + 1 < row.sent.size()) {
                    ASSERT_TRUE(DealtWithAndRunning(session, row.sent[at])) << session.Output();
                }
            }
            if (row.device == EDevice::Answers)
                std::ofstream(release) << "released";
            EXPECT_EQ(session.Finish(), row.exitCode) << session.Output();
            for (const char* said : {kEndedAfterItsReport, kEndedAfterTheGrace}) {
                EXPECT_EQ(session.Output().find(said) != std::string::npos, row.said == said) << session.Output();
            }
            EXPECT_EQ(FileText(*report), written) << "the report as written";
            EXPECT_EQ(ResultOf(written), "passed");
            EXPECT_FALSE(fs::exists(LockFile()));
            EXPECT_FALSE(TempFolder(Reports(app)));
            EXPECT_TRUE(late.TempIsEmpty()) << "the bench's folders are left";
        }
    }
}

// A signal that ends the program at once, before its report (a second one in the run, or one
// before the run begins), leaves nothing it made in the temporary folder: not the simulated bench's
// folders (the analyzer's files, the kestrel driver's). The run's per-test logs stay, named.
TEST(SignalStopTest, AnEndAtOnceLeavesNothingInTheTemporaryFolder)
{
    const std::string folder = benchcmdtest::ProgramFolder();
    // Real time: the test holding the abort back waits for the signals, whatever the bench's scale.
    const ScopedEnvironment realTime("ZEL_TIME_SCALE", "1");
    {
        SCOPED_TRACE("a second signal in the run");
        const std::string app = "e2eatoncetemp1";
        const LateSignalRun late(app, {"in the run", ELateMoment::ClosingPrompt, nullptr}, 0);
        TerminalSession session(folder + "/benchcmd", {"-app", app, "-ts", TestSuite("HoldingAbort.daduvuvi")}, folder);
        ASSERT_TRUE(session.WaitFor("Holding the abort back.")) << session.Output();
        EXPECT_TRUE(HasAnything(late.Temp())) << "the bench has made nothing";
        session.Signal(SIGINT);
        ASSERT_TRUE(session.WaitFor("TEST SUITE ABORTED BY USER.")) << session.Output();
        session.Signal(SIGTERM);
        EXPECT_EQ(session.Finish(), 128 + SIGTERM) << session.Output();
        EXPECT_FALSE(fs::exists(LockFile()));
        ExpectTheLogsKeptAndNamed(session.Output(), Reports(app));
        EXPECT_TRUE(late.TempIsEmpty()) << "the bench's folders are left";
    }
    {
        SCOPED_TRACE("a signal before the run begins");
        const std::string app = "e2eatoncetemp2";
        const LateSignalRun late(app, {"before the run", ELateMoment::ClosingPrompt, nullptr}, SIGTERM,
                                 {{"InitFunctionLib", "cmdfixture"}, {"InitFunctionName", "Fixture_SignalAtInit"}});
        TerminalSession session(folder + "/benchcmd", {"-app", app, "-ts", TestSuite("Passing.daduvuvi")}, folder);
        EXPECT_EQ(session.Finish(), 128 + SIGTERM) << session.Output();
        EXPECT_EQ(session.Output().find("Calling test suite"), std::string::npos) << session.Output();
        EXPECT_TRUE(late.TempIsEmpty()) << "the bench's folders are left";
    }
}

// A hang-up ignored when the program starts (nohup) stays ignored: the run passes. Ctrl-C and a
// kill stop it however they stood at its start. The run's test sends the signal and goes on once
// the program has dealt with it.
TEST(SignalStopTest, AHangUpIgnoredAtStartStaysIgnored)
{
    const struct {
        int signal;
        int exitCode;
        const char* result;
    } rows[] = {{SIGHUP, 0, "passed"}, {SIGINT, 128 + SIGINT, "aborted"}, {SIGTERM, 128 + SIGTERM, "aborted"}};
    const std::string folder = benchcmdtest::ProgramFolder();
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(strsignal(row.signal));
        const std::string app = "e2eignored" + std::to_string(++index);
        benchcmdtest::RegisterApp(app);
        const ScopedEnvironment sent("FIXTURE_SIGNAL", std::to_string(row.signal));
        std::optional<TerminalSession> session;
        {
            const benchtest::IgnoredAtStart ignored(row.signal);
            session.emplace(folder + "/benchcmd",
                            std::vector<std::string>{"-app", app, "-ts", TestSuite("SignalMidRun.daduvuvi")}, folder);
        }
        EXPECT_EQ(session->FinishAnswering("Press any key to continue...", " "), row.exitCode) << session->Output();
        EXPECT_NE(session->Output().find(SentAndDealtWith(row.signal, "in a test")), std::string::npos)
            << session->Output();
        EXPECT_EQ(ResultOf(ReportIn(app)), row.result) << session->Output();
        EXPECT_FALSE(fs::exists(LockFile()));
    }
}

// The terminal's modes a line is typed in, as the shell gives them to its jobs.
bool LinesAreEchoed(const termios& modes)
{
    return (modes.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
}

// The colours a dialog region is drawn in, over the terminal's screen.
constexpr const char* kDialogRegion = "\x1b[0;1;37;44m";

// A run started from an interactive shell as a background job (`&`): the kernel would stop it as
// soon as it changed the terminal's modes or read a key there. It does neither: its prompts end
// as with no terminal to answer them (a question without a time-out at once, a line as at the end
// of the input), it draws no dialog region over the screen the shell has and resets nothing of it,
// and it runs to its end.
TEST(BackgroundJobTest, ARunInTheBackgroundGoesOnAndLeavesTheTerminalAlone)
{
    const struct {
        const char* name;
        const char* suite;
        bool outputInAFile; // as `> file 2>&1 &` gives it; else on the terminal
        const char* shown;
    } rows[] = {
        {"a yes/no prompt, output in a file", "Waiting.daduvuvi", true, "Is the operator ready?"},
        {"a yes/no prompt, output on the terminal", "Waiting.daduvuvi", false, "Is the operator ready?"},
        {"a number prompt", "WaitingForNumber.daduvuvi", false, "How many cables?"},
    };
    const std::string folder = benchcmdtest::ProgramFolder();
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string app = "e2ebackground" + std::to_string(++index);
        benchcmdtest::RegisterApp(app);
        std::optional<fs::path> output;
        if (row.outputInAFile)
            output = benchtest::SandboxHome() / (app + ".log");
        benchtest::ClosedTerminalRun run(folder + "/benchcmd", {"-app", app, "-ts", TestSuite(row.suite)}, folder, {},
                                         output, benchtest::EHangUps::ShellAndKernel, benchtest::EJob::Background);
        EXPECT_EQ(run.Finish(), 0) << run.Output();
        const std::string written = output ? FileText(*output) : run.Output();
        EXPECT_NE(written.find(row.shown), std::string::npos) << written;
        EXPECT_NE(written.find("Test suite Completed!"), std::string::npos) << written;
        EXPECT_EQ(written.find(kDialogRegion), std::string::npos) << written;
        EXPECT_EQ(written.find(kTerminalReset), std::string::npos) << written;
        EXPECT_TRUE(LinesAreEchoed(run.Modes()));
        EXPECT_EQ(ResultOf(ReportIn(app)), "passed") << written;
        EXPECT_FALSE(fs::exists(LockFile()));
    }
}

// The terminal a background run was started from closes. A job the shell has disowned (`&
// disown`, or Ctrl-Z, bg and disown) gets no hang-up, and its operator did not leave it but let it
// run: it goes on without the terminal, through a prompt that finds the terminal gone, to its
// report and its own exit code. A job the shell still has is hung up by it and stops with its
// report, as one in the foreground does with the kernel's hang-up alone.
TEST(BackgroundJobTest, ADisownedRunGoesOnWhenItsTerminalCloses)
{
    using benchtest::EHangUps;
    using benchtest::EJob;
    const struct {
        const char* name;
        const char* suite;
        const char* shown;
        bool outputInAFile;
        EJob start;
        bool stoppedAndContinuedInTheBackground; // Ctrl-Z and bg once shown
        EHangUps hangUps;
        int exitCode;
        const char* result;
    } rows[] = {
        {"disowned, output in a file", "WaitingForTheTerminalToClose.daduvuvi", "Waiting for the terminal to close.",
         true, EJob::Background, false, EHangUps::KernelOnly, 0, "passed"},
        {"disowned, output on the terminal", "WaitingForTheTerminalToClose.daduvuvi",
         "Waiting for the terminal to close.", false, EJob::Background, false, EHangUps::KernelOnly, 0, "passed"},
        {"Ctrl-Z, bg and disowned", "WaitingForTheTerminalToClose.daduvuvi", "Waiting for the terminal to close.",
         true, EJob::Foreground, true, EHangUps::KernelOnly, 0, "passed"},
        {"not disowned", "Interrupted.daduvuvi", "Waiting for the abort.", true, EJob::Background, false,
         EHangUps::ShellAndKernel, 128 + SIGHUP, "aborted"},
        {"in the foreground, the kernel's hang-up alone", "WaitingForTheTerminalToClose.daduvuvi",
         "Waiting for the terminal to close.", true, EJob::Foreground, false, EHangUps::KernelOnly, 128 + SIGHUP,
         "aborted"},
    };
    const std::string folder = benchcmdtest::ProgramFolder();
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string app = "e2edisowned" + std::to_string(++index);
        benchcmdtest::RegisterApp(app);
        std::optional<fs::path> output;
        if (row.outputInAFile)
            output = benchtest::SandboxHome() / (app + ".log");
        benchtest::ClosedTerminalRun run(folder + "/benchcmd", {"-app", app, "-ts", TestSuite(row.suite)}, folder, {},
                                         output, row.hangUps, row.start);
        ASSERT_TRUE(run.WaitFor(row.shown)) << run.Output();
        if (row.stoppedAndContinuedInTheBackground) {
            run.Type("\x1a");
            ASSERT_TRUE(run.WaitUntilStopped()) << run.Output();
            ASSERT_TRUE(run.Background());
        }
        EXPECT_EQ(run.CloseTerminal(), row.exitCode) << run.Output();
        EXPECT_EQ(ResultOf(ReportIn(app)), row.result) << run.Output();
        if (output && row.exitCode == 0) {
            const std::string written = FileText(*output);
            EXPECT_NE(written.find("Is the operator still there?"), std::string::npos) << written;
            EXPECT_EQ(written.find("TEST SUITE ABORTED BY USER."), std::string::npos) << written;
        }
        EXPECT_FALSE(fs::exists(LockFile()));
        EXPECT_FALSE(TempFolder(Reports(app)));
    }
}

// A run the shell moves while a prompt waits. Stopped (Ctrl-Z) and continued in the background
// (bg), the prompt ends as it would have begun there, the run goes on to its end, and the modes the
// prompt had changed for a key or a line are put back. Started in the background and brought to
// the foreground (fg) while a question waits for its time-out, a key answers it from then on, and
// the closing prompt is drawn and waits for its key as in any foreground run.
TEST(BackgroundJobTest, ARunMovedBetweenForegroundAndBackgroundGoesOn)
{
    using benchtest::EJob;
    const struct {
        const char* name;
        const char* suite;
        EJob start;
        const char* prompt; // where it waits, drawn
        const char* shown;  // after the move
    } rows[] = {
        {"Ctrl-Z and bg at a yes/no prompt", "Waiting.daduvuvi", EJob::Foreground,
         "Is the operator ready? Y(Yes) / N(No): ", "Test suite Completed!"},
        {"Ctrl-Z and bg at a number prompt", "WaitingForNumber.daduvuvi", EJob::Foreground,
         "Enter value.  Press ENTER to continue> ", "Test suite Completed!"},
        {"fg at a question with a time-out", "AskingWithATimeOut.daduvuvi", EJob::Background,
         "Is the operator there? Y(Yes) / N(No): ", "User selected Yes"},
    };
    const std::string folder = benchcmdtest::ProgramFolder();
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string app = "e2emoved" + std::to_string(++index);
        benchcmdtest::RegisterApp(app);
        benchtest::ClosedTerminalRun run(folder + "/benchcmd", {"-app", app, "-ts", TestSuite(row.suite)}, folder, {},
                                         std::nullopt, benchtest::EHangUps::ShellAndKernel, row.start);
        ASSERT_TRUE(run.WaitFor(row.prompt)) << run.Output();
        const std::size_t moved = run.Output().size();
        if (row.start == EJob::Foreground) {
            run.Type("\x1a");
            ASSERT_TRUE(run.WaitUntilStopped()) << run.Output();
            ASSERT_TRUE(run.Background());
            EXPECT_EQ(run.Finish(), 0) << run.Output();
            EXPECT_EQ(run.Output().find(kDialogRegion, moved), std::string::npos) << run.Output().substr(moved);
        } else {
            ASSERT_TRUE(run.Foreground());
            run.Type("y");
            ASSERT_TRUE(run.WaitFor("Press any key to continue...")) << run.Output();
            EXPECT_NE(run.Output().find(kDialogRegion, moved), std::string::npos) << run.Output().substr(moved);
            run.Type(" ");
            EXPECT_EQ(run.Finish(), 0) << run.Output();
            EXPECT_NE(ReportIn(app).find("Answered</A><DIV class='test-pass'>Passed</DIV>"), std::string::npos)
                << run.Output();
        }
        EXPECT_NE(run.Output().find(row.shown, moved), std::string::npos) << run.Output().substr(moved);
        EXPECT_TRUE(LinesAreEchoed(run.Modes()));
        EXPECT_FALSE(fs::exists(LockFile()));
    }
}

// A suite name too long for a file name: the report's name is shortened to fit.
TEST(ReportFileTest, ALongSuiteNameIsShortenedToFit)
{
    benchcmdtest::RegisterApp("e2elongname");
    const fs::path suites = benchtest::SandboxHome() / "long-suite-name";
    fs::create_directories(suites);
    const fs::path suite = suites / (std::string(235, 'L') + ".daduvuvi");
    fs::copy_file(TestSuite("Passing.daduvuvi"), suite, fs::copy_options::overwrite_existing);
    const std::string folder = benchcmdtest::ProgramFolder();
    TerminalSession session(folder + "/benchcmd", {"-app", "e2elongname", "-ts", suite.string()}, folder);
    EXPECT_EQ(session.FinishAnswering("Press any key to continue...", " "), 0) << session.Output();
    const std::optional<std::string> report = ReportPath(session.Output());
    ASSERT_TRUE(report) << session.Output();
    EXPECT_TRUE(fs::exists(*report)) << *report;
    EXPECT_LE(fs::path(*report).filename().string().size(), 255u);
    EXPECT_EQ(session.Output().find("Unexpected failure"), std::string::npos) << session.Output();
    EXPECT_FALSE(TempFolder(Reports("e2elongname")));
}

// A report that cannot be written: the console names the file and the system's reason and where
// the run's test logs are kept, claims no saved report, and the program ends with 1.
TEST(ReportFileTest, AReportThatCannotBeWrittenSaysWhyAndKeepsTheTestLogs)
{
    benchcmdtest::RegisterApp("e2eblockedreport");
    const std::string folder = benchcmdtest::ProgramFolder();
    TerminalSession session(folder + "/benchcmd",
                            {"-app", "e2eblockedreport", "-ts", TestSuite("BlockedReport.daduvuvi")}, folder);
    EXPECT_EQ(session.FinishAnswering("Press any key to continue...", " "), 1) << session.Output();
    const std::string& output = session.Output();
    EXPECT_NE(output.find("Couldn't create log file:  "), std::string::npos) << output;
    EXPECT_NE(output.find(".html: Is a directory."), std::string::npos) << output;
    const std::optional<fs::path> temp = TempFolder(Reports("e2eblockedreport"));
    ASSERT_TRUE(temp) << output;
    EXPECT_NE(output.find("The test logs of this run are kept in: " + temp->string()), std::string::npos) << output;
    EXPECT_FALSE(fs::is_empty(*temp));
    EXPECT_EQ(output.find("Report saved to:"), std::string::npos) << output;
    EXPECT_EQ(output.find("The log file for this test run has been saved"), std::string::npos) << output;
    // The run's last word, after the verdict, is that its report was not written.
    const std::size_t verdict = output.rfind("Test suite ");
    ASSERT_NE(verdict, std::string::npos) << output;
    EXPECT_NE(output.find("The report of this run was not written; its test logs are kept in: " + temp->string(), verdict),
              std::string::npos)
        << output;
}

// The writers of a run, each on a full disk (a device that refuses every write). The block files
// and the report are the run's record: block files the disk refuses stop the run as an abort of
// the test computer's (the running test "Failed (Aborted)", the rest not run, exit 1); a report it
// refuses is not left half written under its name, and the run's last words say it was not written
// (exit 1). The console log is a copy of the console, emptied as each test stops: the run goes on
// without it.
struct FullDiskCase {
    const char* name;
    const char* suite;
    int exitCode;
    std::vector<const char*> shown; // in this order
    std::vector<const char*> notShown;
    std::vector<const char*> reported; // in the report; none: no report
    Kept (*prepare)() = nullptr;
};

void PrintTo(const FullDiskCase& c, std::ostream* out)
{
    *out << c.name;
}

// The console log goes to a full disk; the file is put back afterwards.
Kept FillConsoleLog()
{
    const fs::path log = benchtest::SandboxHome() / "Documents" / "Norvane Test Suite" / "Work Files" / "ConsoleOut.txt";
    fs::create_directories(log.parent_path());
    fs::remove(log);
    fs::create_symlink("/dev/full", log);
    return Kept(nullptr, [log](void*) { fs::remove(log); });
}

const FullDiskCase kFullDiskCases[] = {
    {"BlockFiles", "FullDiskBlocks.daduvuvi", 1,
     {"Waiting for the abort.",
      "The test computer could not write this run's record: Internal Error: Couldn't write string to temp file ",
      "/temp/Block.", ".html: No space left on device", "The run was stopped: 1 test of the suite did not run.",
      "Report saved to:", "Test suite Aborted!", "Press any key to continue..."},
     {"ABORTED BY USER", "Aborted by user", "No abort came.", "exited unexpectedly",
      "iostream error"},
     {">Filling</A><DIV class='test-pass'>Passed</DIV>", ">Waiting</A><DIV class='test-fail'>Failed (Aborted)</DIV>",
      "No space left on device", "'>aborted</A><BR>"}},
    {"Report", "FullDiskReport.daduvuvi", 1,
     {"The report's disk is full.", "Couldn't create log file:  ", ".part: File too large.",
      "The test logs of this run are kept in: ", "Test suite Passed!", "Press any key to continue...",
      "Test suite Passed!", "The report of this run was not written; its test logs are kept in: "},
     {"Report saved to:", "The log file for this test run has been saved", "could not write this run's record"},
     {}},
    {"ConsoleLog", "Passing.daduvuvi", 0, {"Report saved to:", "The log file for this test run has been saved"},
     {"could not write this run's record", "not written"}, {"<STRONG>RESULT</STRONG>: passed<BR>"},
     FillConsoleLog},
};

class FullDiskTest : public testing::TestWithParam<FullDiskCase> {};

TEST_P(FullDiskTest, TheRunsRecordIsWholeOrSaysWhy)
{
    const FullDiskCase& c = GetParam();
    const std::string app = std::string("e2efull") + c.name;
    benchcmdtest::RegisterApp(app);
    const Kept kept = c.prepare != nullptr ? c.prepare() : nullptr;
    const std::string folder = benchcmdtest::ProgramFolder();
    TerminalSession session(folder + "/benchcmd", {"-app", app, "-ts", TestSuite(c.suite)}, folder);
    EXPECT_EQ(session.FinishAnswering("Press any key to continue...", " "), c.exitCode) << session.Output();
    const std::string& output = session.Output();
    std::size_t from = 0;
    for (const char* text : c.shown) {
        const std::size_t at = output.find(text, from);
        EXPECT_NE(at, std::string::npos) << text << " (after what came before it)\n--- output:\n" << output;
        from = at != std::string::npos ? at + std::strlen(text) : from;
    }
    for (const char* text : c.notShown)
        EXPECT_EQ(output.find(text), std::string::npos) << text << "\n--- output:\n" << output;
    std::vector<fs::path> reports;
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(Reports(app), ignored))
        if ((entry.path().extension() == ".html" || entry.path().extension() == ".part") &&
            entry.path().parent_path().filename() != "temp")
            reports.push_back(entry.path());
    if (c.reported.empty()) {
        EXPECT_TRUE(reports.empty()) << reports.front();
        return;
    }
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.front().extension(), ".html");
    const std::string html = FileText(reports.front().string());
    for (const char* text : c.reported)
        EXPECT_NE(html.find(text), std::string::npos) << text << "\n--- report:\n" << html;
}

INSTANTIATE_TEST_SUITE_P(Writers, FullDiskTest, testing::ValuesIn(kFullDiskCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The report directly in a run folder below `reports` (not the block files in its "temp"), "" when none.
std::string RunReportBelow(const fs::path& reports)
{
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(reports, ignored))
        if (entry.path().extension() == ".html" && entry.path().parent_path().filename() != "temp")
            return FileText(entry.path().string());
    return {};
}

// The application's report folder is a drop folder: the account may write and enter it, not list
// it (mode 0333). The report is made there, stays and is said to be saved; the folder that could
// not be synced after it is warned of with the system's reason, and the run ends as it ran. Root
// starts the program without its permission override, as any account runs it.
TEST(ReportFileTest, ADropFolderKeepsTheReportAndSaysWhatCouldNotBeSynced)
{
    const std::string app = "e2edropfolder";
    benchcmdtest::RegisterApp(app);
    const fs::path drop = Reports(app);
    fs::create_directories(drop);
    fs::permissions(drop, fs::perms(0333));
    const std::string folder = benchcmdtest::ProgramFolder();
    std::optional<TerminalSession> session;
    bool unprivileged = false;
    std::thread([&] {
        unprivileged = benchtest::StartProgramsWithoutPermissionOverride();
        session.emplace(folder + "/benchcmd", std::vector<std::string>{"-app", app, "-ts", TestSuite("Passing.daduvuvi")},
                        folder);
    }).join();
    ASSERT_TRUE(unprivileged);
    EXPECT_EQ(session->FinishAnswering("Press any key to continue...", " "), 0) << session->Output();
    fs::permissions(drop, fs::perms::owner_all);
    const std::string& output = session->Output();
    const std::string warning = "The report is saved, but the folder " + drop.string() +
                                " could not be synced to the disk: Permission denied. A power loss may still lose "
                                "the report.";
    ExpectInOrder(output, {warning.c_str(), "Report saved to: ", "The log file for this test run has been saved"},
                  "output");
    for (const char* text : {"Couldn't create log file", "not written"})
        EXPECT_EQ(output.find(text), std::string::npos) << text << "\n--- output:\n" << output;
    EXPECT_NE(RunReportBelow(drop).find("<STRONG>RESULT</STRONG>: passed<BR>"), std::string::npos);
}

// A disk that stops answering under a run (pipes nobody reads at the block files of its next
// calls): nothing waits on it for ever. A signal stops the run within a quarter of the stall time,
// the stall time set beyond the moment of the signal: found waiting for the disk, the run stops
// for its record, which it cannot write; found in a test that logs little, the report is made from
// what the run kept. Left alone, the run stops once nothing was written for the stall time. The
// file the disk holds up is named, as an abort, in the report too where one is written, and the
// exit status says how the run ended: also a stall named after the suite's end is the test
// computer's failure. A network folder that pauses after the signal for seconds, less than the
// stop waits, takes it all: the run ends as a stop does, with its report, and nothing is named.
TEST(DiskStallTest, TheRunEndsAndSaysWhatTheDiskDidNotTake)
{
    const char* const kStallLine =
        "<DIV class='err_log'><DIV class='label'>ABORT</DIV><DIV class='content'>The test computer has not finished "
        "writing ";
    const std::vector<const char*> stoppedForItsRecord{
        "The test computer has not finished writing ", "/temp/Block.", ".html for ",
        "The test computer could not write this run's record: Internal Error: Couldn't write temp file ",
        ".html: the disk does not answer", "The run was stopped: 1 test of the suite did not run.",
        "Couldn't create log file:  ", ": the disk does not answer.", "Test suite Aborted!",
        "The report of this run was not written; its test logs are kept in: "};
    const struct {
        const char* name;
        const char* suite;
        const char* stallSeconds;
        const char* signalAt; // the signal SIGTERM is sent once this is shown; none without
        std::chrono::seconds answersAfter; // the disk answers this long after the signal; never at 0
        int exitCode;
        std::vector<const char*> shown; // in this order
        std::vector<const char*> notShown;
        std::vector<const char*> reported; // none: no report
    } rows[] = {
        {"a signal while a test waits for the disk", "DiskHangsAtAStop.daduvuvi", "20", "Waiting for the stop.", {},
         128 + SIGTERM, stoppedForItsRecord, {"Report saved to:", "Aborted by user"}, {}},
        {"the stall time", "DiskHangs.daduvuvi", "2", nullptr, {}, 1, stoppedForItsRecord,
         {"Report saved to:", "ABORTED BY USER"}, {}},
        {"a signal while a quiet test waits for it", "DiskHangsQuietly.daduvuvi", "12", "Waiting for the abort.", {},
         128 + SIGTERM,
         {"TEST SUITE ABORTED BY USER.", "The test computer has not finished writing ", "/temp/Block.",
          "Report saved to: ", "Test suite Aborted by user!"},
         {"could not write this run's record", "not written"},
         {"'>aborted</A><BR>", ">Waiting</A><DIV class='test-fail'>Aborted</DIV>", "Waiting for the abort.",
          kStallLine}},
        {"the stall time after the suite's end", "DiskHangsAfterTheSuite.daduvuvi", "1", nullptr, {}, 1,
         {"TEST RESULTS:", "The test computer has not finished writing ", "/temp/Block.", ".html for 1 s",
          "Report saved to: ", "Test suite Passed!"},
         {"could not write this run's record", "not written", "ABORTED BY USER"},
         {"<STRONG>RESULT</STRONG>: passed<BR>", ">Passing</A><DIV class='test-pass'>Passed</DIV>",
          "<DIV id='test-header'>Summary</DIV>", kStallLine}},
        {"a signal while a quiet test waits for a folder that pauses", "DiskHangsQuietly.daduvuvi", "60",
         "Waiting for the abort.", std::chrono::seconds(4), 128 + SIGTERM,
         {"TEST SUITE ABORTED BY USER.", "Report saved to: ", "Test suite Aborted by user!"},
         {"The test computer has not finished writing ", "could not write this run's record", "not written"},
         {"'>aborted</A><BR>", ">Waiting</A><DIV class='test-fail'>Aborted</DIV>", "Waiting for the abort."}},
    };
    const std::string folder = benchcmdtest::ProgramFolder();
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const ScopedEnvironment stallTime("ZEL_DISK_STALL_SECONDS", row.stallSeconds);
        const std::string app = "e2estall" + std::to_string(++index);
        benchcmdtest::RegisterApp(app);
        TerminalSession session(folder + "/benchcmd", {"-app", app, "-ts", TestSuite(row.suite)}, folder);
        std::optional<benchtest::PipeRescue> pause;
        if (row.signalAt != nullptr) {
            ASSERT_TRUE(session.WaitFor(row.signalAt)) << session.Output();
            session.Signal(SIGTERM);
            // The stop is shown while the disk still holds the run up, not once it is given up.
            EXPECT_TRUE(session.WaitFor("TEST SUITE ABORTED BY USER.")) << session.Output();
            EXPECT_EQ(session.Output().find("The test computer has not finished writing "), std::string::npos)
                << "the stop was shown only once the disk was given up:\n" << session.Output();
            if (row.answersAfter.count() != 0)
                pause.emplace(Reports(app), row.answersAfter);
        }
        EXPECT_EQ(session.FinishAnswering("Press any key to continue...", " "), row.exitCode) << session.Output();
        const std::string& output = session.Output();
        ExpectInOrder(output, row.shown, "output");
        for (const char* text : row.notShown)
            EXPECT_EQ(output.find(text), std::string::npos) << text << "\n--- output:\n" << output;
        for (const char* text : {"No abort came.", "exited unexpectedly"})
            EXPECT_EQ(output.find(text), std::string::npos) << text << "\n--- output:\n" << output;
        const std::string report = RunReportBelow(Reports(app));
        EXPECT_EQ(report.empty(), row.reported.empty());
        ExpectInOrder(report, row.reported, "report");
    }
}

// A program that does not run (Ctrl-Z or SIGSTOP, a debugger that holds it, a suspended machine)
// is no disk that does not answer: stopped for longer than the stall time while its disk answers
// throughout, a run ends as it would have, with its report. Paused while a test logs busily, as
// the suite ends and the report is made, and at once after a signal (the stop's own shorter wait
// for the disk); at several stall times.
TEST(DiskStallTest, AProgramThatDoesNotRunIsNoDiskThatDoesNotAnswer)
{
    using std::chrono::milliseconds;
    const struct {
        const char* name;
        const char* stallSeconds;
        milliseconds pause;
        int pauses;
        const char* pausedAfter; // the pauses begin once this is shown
        bool stopped;            // SIGTERM just before the first pause
    } rows[] = {
        {"a quarter of a second, while a test logs", "0.25", milliseconds(600), 3, "Logging busily.", false},
        {"half a second, while a test logs", "0.5", milliseconds(1000), 2, "Logging busily.", false},
        {"a second, while a test logs", "1", milliseconds(1500), 1, "Logging busily.", false},
        {"a quarter of a second, as the suite ends", "0.25", milliseconds(600), 2, "No longer busy.", false},
        {"a quarter of a second from a signal on", "1", milliseconds(600), 2, "Logging busily.", true},
    };
    constexpr milliseconds kBetweenPauses{50};
    const std::string folder = benchcmdtest::ProgramFolder();
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const ScopedEnvironment stallTime("ZEL_DISK_STALL_SECONDS", row.stallSeconds);
        const std::string app = "e2epause" + std::to_string(++index);
        const fs::path busyUntil = benchtest::SandboxHome() / (app + ".done");
        const ScopedEnvironment ending("CMDFIXTURE_BUSY_UNTIL", busyUntil.string());
        benchcmdtest::RegisterApp(app);
        TerminalSession session(folder + "/benchcmd", {"-app", app, "-ts", TestSuite("Busy.daduvuvi")}, folder);
        const bool atTheEnd = std::string(row.pausedAfter) != "Logging busily.";
        ASSERT_TRUE(session.WaitFor("Logging busily.")) << session.Output();
        if (atTheEnd) {
            std::ofstream(busyUntil) << "done";
            ASSERT_TRUE(session.WaitFor(row.pausedAfter)) << session.Output();
        }
        if (row.stopped)
            session.Signal(SIGTERM);
        for (int pause = 0; pause < row.pauses; ++pause) {
            std::this_thread::sleep_for(kBetweenPauses);
            session.Signal(SIGSTOP);
            std::this_thread::sleep_for(row.pause);
            session.Signal(SIGCONT);
        }
        std::ofstream(busyUntil) << "done";
        // The closing prompt may have shown before the pauses, with what they waited for.
        const char* const closing = "Press any key to continue...";
        if (session.Count(closing) != 0)
            session.Type(" ");
        EXPECT_EQ(session.FinishAnswering(closing, " "), row.stopped ? 128 + SIGTERM : 0) << session.Output();
        const std::string& output = session.Output();
        ExpectInOrder(output, {"Report saved to: ", row.stopped ? "Test suite Aborted by user!" : "Test suite Passed!"},
                      "output");
        for (const char* text : {"The test computer has not finished writing ", "not written", "exited unexpectedly"})
            EXPECT_EQ(output.find(text), std::string::npos) << text << "\n--- output:\n" << output;
        const std::string report = RunReportBelow(Reports(app));
        ExpectInOrder(report,
                      {"<STRONG>RESULT</STRONG>: ", row.stopped ? "aborted<BR>" : "passed<BR>",
                       ">Before</A><DIV class='test-pass'>Passed</DIV>", "Busy line 1."},
                      "report");
        std::error_code ignored;
        fs::remove(busyUntil, ignored);
    }
}

// Standard output is a pipe nobody reads: the output ends, the run goes on to its report.
TEST(SignalEndTest, ClosedOutputEndsTheOutputNotTheRun)
{
    benchcmdtest::RegisterApp("e2eclosedoutput");
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    close(output[0]);
    const std::string program = benchcmdtest::ProgramFolder() + "/benchcmd";
    const std::string suite = TestSuite("Passing.daduvuvi");
    const pid_t child = fork();
    if (child == 0) {
        benchtest::TakeAShellsSignals();
        const int nothing = open("/dev/null", O_RDWR);
        if (chdir(benchcmdtest::ProgramFolder().c_str()) != 0 || dup2(nothing, STDIN_FILENO) < 0 ||
            dup2(output[1], STDOUT_FILENO) < 0 || dup2(nothing, STDERR_FILENO) < 0)
            _exit(126);
        execl(program.c_str(), program.c_str(), "-app", "e2eclosedoutput", "-ts", suite.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(output[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    bool reported = false;
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(Reports("e2eclosedoutput"), ignored))
        reported = reported || entry.path().extension() == ".html";
    EXPECT_TRUE(reported);
}

// The console's output read through a pipe, as a script or the matrix reads it: its text and
// exit status.
std::pair<std::string, int> PipedRun(const std::string& app, const std::string& suite)
{
    int output[2];
    if (pipe(output) != 0)
        return {"no pipe", -1};
    const std::string program = benchcmdtest::ProgramFolder() + "/benchcmd";
    const pid_t child = fork();
    if (child == 0) {
        benchtest::TakeAShellsSignals();
        const int nothing = open("/dev/null", O_RDONLY);
        close(output[0]);
        if (chdir(benchcmdtest::ProgramFolder().c_str()) != 0 || dup2(nothing, STDIN_FILENO) < 0 ||
            dup2(output[1], STDOUT_FILENO) < 0 || dup2(output[1], STDERR_FILENO) < 0)
            _exit(126);
        execl(program.c_str(), program.c_str(), "-app", app.c_str(), "-ts", suite.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(output[1]);
    std::string text;
    char chunk[4096];
    for (ssize_t got; (got = read(output[0], chunk, sizeof chunk)) != 0;)
        if (got > 0)
            text.append(chunk, static_cast<std::size_t>(got));
        else if (errno != EINTR)
            break;
    close(output[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return {text, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// The terminal's control sequences and its size go to a terminal only, never into a pipe; the
// console log file never holds the closing sequence, and after a piped run no sequence at all.
TEST(TerminalOutputTest, ControlSequencesOnlyOnATerminal)
{
    const std::string reset = "\x1b" "7" "\x1b[m" "\x1b[r" "\x1b" "8";
    const fs::path consoleLog =
        benchtest::SandboxHome() / "Documents" / "Norvane Test Suite" / "Work Files" / "ConsoleOut.txt";
    for (const bool terminal : {true, false}) {
        SCOPED_TRACE(terminal ? "on a terminal" : "into a pipe");
        const std::string app = terminal ? "e2eterminal" : "e2epipe";
        benchcmdtest::RegisterApp(app);
        std::string output;
        int exitCode = -1;
        if (terminal) {
            const std::string folder = benchcmdtest::ProgramFolder();
            TerminalSession session(folder + "/benchcmd", {"-app", app, "-ts", TestSuite("Passing.daduvuvi")}, folder);
            exitCode = session.FinishAnswering("Press any key to continue...", " ");
            output = session.Output();
        } else {
            std::tie(output, exitCode) = PipedRun(app, TestSuite("Passing.daduvuvi"));
        }
        EXPECT_EQ(exitCode, 0) << output;
        EXPECT_NE(output.find("Report saved to:"), std::string::npos) << output;
        EXPECT_EQ(output.find(reset) != std::string::npos, terminal) << output;
        EXPECT_EQ(output.find("Original terminal size: ") != std::string::npos, terminal) << output;
        const std::string logged = FileText(consoleLog.string());
        EXPECT_EQ(logged.find(reset), std::string::npos) << logged;
        if (!terminal) {
            EXPECT_EQ(output.find('\x1b'), std::string::npos) << output;
            EXPECT_EQ(logged.find('\x1b'), std::string::npos) << logged;
        }
    }
}

} // namespace
