// benchcmd from start to exit code on a pseudo-terminal, against the fixture
// library's suites.
#include "SandboxApps.h"
#include "SandboxHome.h"
#include "TerminalSession.h"

#include <gtest/gtest.h>

#include <QLockFile>

#include <cerrno>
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
#include <tuple>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using benchcmdtest::Settings;
using benchcmdtest::TerminalSession;

// An environment variable set for the programs a test starts, put back afterwards.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const std::string& value) : m_Name(name)
    {
        if (const char* old = std::getenv(name))
            m_Old = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment()
    {
        if (m_Old)
            setenv(m_Name, m_Old->c_str(), 1);
        else
            unsetenv(m_Name);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* m_Name;
    std::optional<std::string> m_Old;
};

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
    return benchtest::SandboxHome() / "Documents" / "Norvane Test Suite" / "Zel Reports" / app;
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
     .shown = {"Couldn't create the execution lock file: /nonexistent/folder/benchcmd.lock",
               "Test suite did not execute!"},
     .notShown = {"Report saved to:", "The log file for this test run has been saved"}, .noReport = true},
    {"MisspeltTestType", {}, "MisspeltType.daduvuvi", 0,
     {BENCHCMD_TEST_DATA "/MisspeltType.daduvuvi(5): the test \"Misspelt\" has the type \"PassFialTest\", which is "
                         "not \"PassFailTest\"",
      "Calling test suite: MisspeltType.", "Report saved to:"},
     {"\"Plain\" has the type", "\"Counted\" has the type"}, "passed"},
    {"MissingTestFunction", {}, "MissingFunction.daduvuvi", 0,
     {"Now Starting Test: Second", "Couldn't find function: Fixture_NoSuch.", "Stopping Test Second:"}, {},
     "failed"},
    {.name = "BenchIsAFolder", .settings = {}, .suite = "Passing.daduvuvi", .exitCode = 1,
     .shown = {"Simulated bench: ", ": is a folder, not a file"}, .notShown = {"Calling test suite", "offset"},
     .prepare = BenchIsAFolder},
    {.name = "BenchIsNoJson", .settings = {}, .suite = "Passing.daduvuvi", .exitCode = 1,
     .shown = {"broken-bench.json: not valid JSON at line 2, column 11: Invalid value."},
     .notShown = {"Calling test suite"}, .prepare = BenchIsNoJson},
};

std::optional<std::string> ReportPath(const std::string& output)
{
    const std::string marker = "Report saved to: ";
    const std::size_t at = output.find(marker);
    if (at == std::string::npos)
        return std::nullopt;
    const std::size_t start = at + marker.size();
    return output.substr(start, output.find_first_of("\r\n", start) - start);
}

std::string FileText(const std::string& path)
{
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

bool HasReport(const fs::path& reports)
{
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(reports, ignored))
        if (entry.path().extension() == ".html")
            return true;
    return false;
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
    const std::string folder = benchcmdtest::ProgramFolder();
    TerminalSession session(folder + "/benchcmd", arguments, folder);

    EXPECT_EQ(session.FinishAnswering("Press any key to continue...", " "), c.exitCode) << session.Output();
    std::size_t from = 0;
    for (const char* text : c.shown) {
        const std::size_t at = session.Output().find(text, from);
        EXPECT_NE(at, std::string::npos) << text << " (after what came before it)\n--- output:\n" << session.Output();
        from = at != std::string::npos ? at + std::strlen(text) : from;
    }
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
    const std::string folder = benchcmdtest::ProgramFolder();
    TerminalSession session(folder + "/benchcmd", {"-app", "e2enotinstalled", "-ts", "DemoSuite.daduvuvi"}, folder);
    EXPECT_EQ(session.Finish(), 1) << session.Output();
    EXPECT_NE(session.Output().find("Fatal error: Fatal Error"), std::string::npos) << session.Output();
    EXPECT_NE(session.Output().find("e2enotinstalled"), std::string::npos) << session.Output();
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

std::string TestSuite(const char* name)
{
    return std::string(BENCHCMD_TEST_DATA) + "/" + name;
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

std::optional<fs::path> TempFolder(const fs::path& reports)
{
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(reports, ignored))
        if (entry.is_directory() && entry.path().filename() == "temp")
            return entry.path();
    return std::nullopt;
}

bool HasAnything(const fs::path& folder)
{
    std::error_code ignored;
    return fs::exists(folder, ignored) && !fs::is_empty(folder, ignored);
}

// Ctrl-C, a kill or a closed terminal while the run waits at a prompt: the program ends at
// once with 128 + the signal, the terminal gets its exit sequences, and neither the run's
// temporary folder, its run folder (with the VIF's copy a USB4 suite puts there) nor the lock file
// stays behind.
TEST(SignalEndTest, TerminalPutBackAndRunFilesRemoved)
{
    const fs::path lock = benchtest::SandboxHome() / ".local" / "share" / "benchviewExecuteLock.txt";
    const std::string folder = benchcmdtest::ProgramFolder();
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        const std::string app = "e2esignal" + std::to_string(signal);
        benchcmdtest::RegisterApp(app);
        TerminalSession session(folder + "/benchcmd", {"-app", app, "-ts", TestSuite("Waiting.daduvuvi")}, folder);
        ASSERT_TRUE(session.WaitFor("Is the operator ready?")) << session.Output();
        ASSERT_TRUE(fs::exists(lock));
        const std::optional<fs::path> temp = TempFolder(Reports(app));
        ASSERT_TRUE(temp);
        std::ofstream(temp->parent_path() / "product-vif.xml") << "<vif/>";
        session.Signal(signal);
        EXPECT_EQ(session.Finish(), 128 + signal) << session.Output();
        const std::string reset = "\x1b" "7" "\x1b[m" "\x1b[r" "\x1b" "8";
        EXPECT_NE(session.Output().rfind(reset), std::string::npos) << session.Output();
        EXPECT_FALSE(fs::exists(lock));
        EXPECT_FALSE(HasAnything(Reports(app)));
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
