// The real program and a signal (Ctrl-C, a kill, a closed terminal). While a run waits for the
// operator, the first one aborts it as the Abort button does: the run writes its report and the
// program ends with 128 + the signal, leaving neither the run's temporary folder nor the
// execution lock. While the verdict of a finished run shows, its report is already written and a
// signal changes nothing of the run.
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include "ClosedTerminal.h"
#include "FileRemoval.h"
#include "IgnoredAtStart.h"
#include "NoCoreFiles.h"
#include "ProgramProcess.h"
#include "RunRecord.h"
#include "ShellSignals.h"
#include "WindowFixture.h"
#include "WorkingDirectory.h"

using namespace bvtest;

namespace {

namespace fs = std::filesystem;

// How the program is started: by the test, or by a shell on a terminal that the test then closes.
enum class EStart { ByTheTest, FromATerminal };

// What the program is started with besides its suite.
struct SProgramStart {
    std::optional<fs::path> library = std::nullopt; // a test library the suite names, put beside it
    EStart start = EStart::ByTheTest;
    // The driver's initialisation function: one that starts the run and leaves every prompt to
    // the test, or one that runs the suite, answering its prompts, and then closes the window.
    char const* init = "StartRunInit";
    char const* cleanup = nullptr;      // the console fixture's clean-up function, if any
    std::vector<std::string> environment = {}; // NAME=value, added to this process's
    int ignoredAtStart = 0;             // a signal the program starts with ignored, if any
};

// The program, started on the suite of a folder of its own; its init library starts the run.
class Program
{
public:
    Program(std::string const& suite, fs::path const& reports, SProgramStart const& how = {})
    {
        m_folder.Add("Run.daduvuvi", suite);
        if (how.library)
            m_folder.AddLibrary(*how.library);
        if (how.cleanup != nullptr && how.library != fs::path(CMD_FIXTURE))
            m_folder.AddLibrary(CMD_FIXTURE);
        fs::path const driver(SCREENSHOT_DRIVER);
        fs::copy_file(driver, m_folder.Path() / driver.filename());
        SetSetting("InitFunctionLib", "benchview_screenshot_driver");
        SetSetting("InitFunctionName", how.init);
        SetSetting("LogOutputFolder", QString::fromStdString(reports.string()));
        if (how.cleanup != nullptr) {
            SetSetting("CleanupFunctionLib", "cmdfixture");
            SetSetting("CleanupFunctionName", how.cleanup);
        }
        std::vector<std::string> environment{"QT_QPA_PLATFORM=offscreen"};
        environment.insert(environment.end(), how.environment.begin(), how.environment.end());
        if (how.start == EStart::FromATerminal) {
            m_terminal.emplace(BENCHVIEW_EXE, std::vector<std::string>{"-app", kAppName}, m_folder.Path(), environment);
            return;
        }
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        for (std::string const& variable : environment) {
            std::size_t const equals = variable.find('=');
            variables.insert(QString::fromStdString(variable.substr(0, equals)),
                             QString::fromStdString(variable.substr(equals + 1)));
        }
        m_process.setProcessEnvironment(variables);
        m_process.setWorkingDirectory(QString::fromStdString(m_folder.Path().string()));
        // In a file: the program's keeper says how it ended after the program has gone.
        m_process.setStandardErrorFile(QString::fromStdString(ErrorsFile().string()));
        benchtest::GiveAShellsSignals(m_process);
        std::optional<benchtest::IgnoredAtStart> ignored;
        if (how.ignoredAtStart != 0)
            ignored.emplace(how.ignoredAtStart);
        m_process.start(QStringLiteral(BENCHVIEW_EXE), {QStringLiteral("-app"), QString::fromLatin1(kAppName)});
        m_process.waitForStarted();
    }
    ~Program()
    {
        for (char const* key :
             {"InitFunctionLib", "InitFunctionName", "LogOutputFolder", "CleanupFunctionLib", "CleanupFunctionName"})
            RemoveSetting(QString::fromLatin1(key));
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    Program(Program const&) = delete;
    Program& operator=(Program const&) = delete;

    void Signal(int signal) { kill(ProcessId(), signal); }
    pid_t ProcessId() const { return static_cast<pid_t>(m_process.processId()); }
    // True once the program has written `text` on standard error.
    bool WaitForError(std::string const& text)
    {
        return WaitUntil([&] { return Errors().find(text) != std::string::npos; }, std::chrono::seconds(60));
    }
    // True once the program has dealt with `signal` and still runs.
    bool DealtWithAndRunning(int signal)
    {
        bool const dealtWith =
            WaitUntil([&] { return benchtest::PassedOnAndTaken(ProcessId(), signal); }, std::chrono::seconds(60));
        return dealtWith && !m_process.waitForFinished(0);
    }
    // The exit code of a normal end; -1 for none in time. What the program held is cleared, and
    // all it said is said, once its keeper has ended too.
    int Finish()
    {
        bool const ended = m_process.waitForFinished(60000);
        if (!ended || m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        return m_process.exitCode();
    }
    std::string Errors()
    {
        if (m_terminal)
            return m_terminal->Output();
        return FileText(ErrorsFile());
    }
    // Sends the signal, or closes the terminal the program was started from (its hang-up); the
    // exit code as Finish gives it.
    int Stop(int signal)
    {
        if (m_terminal)
            return m_terminal->CloseTerminal();
        Signal(signal);
        return Finish();
    }

private:
    fs::path ErrorsFile() const { return m_folder.Path() / "errors.txt"; }

    SuiteFolder m_folder;
    QProcess m_process;
    std::optional<benchtest::ClosedTerminalRun> m_terminal;
};

// The signal stops the run: the program ends with 128 + the signal, the run's report says it was
// aborted, and neither the lock nor the block files are left.
void ExpectStoppedWithItsReport(Program& program, fs::path const& reports, int signal)
{
    EXPECT_EQ(program.Stop(signal), 128 + signal) << program.Errors();
    std::optional<fs::path> const report = Report(reports);
    ASSERT_TRUE(report);
    EXPECT_NE(FileText(*report).find("<STRONG>RESULT</STRONG>: aborted<BR>"), std::string::npos);
    EXPECT_FALSE(fs::exists(LockFile()));
    EXPECT_FALSE(HasBlockFile(reports));
}

// Sent by the test, or by the terminal the program was started from as it closes: its shell's
// hang-up and the kernel's are one request.
TEST(ProgramSignal, AbortsAWaitingRunWhichWritesItsReport)
{
    EnsureApplication();
    struct {
        char const* name;
        int signal;
        EStart start;
    } const rows[] = {{"SIGINT", SIGINT, EStart::ByTheTest},
                      {"SIGTERM", SIGTERM, EStart::ByTheTest},
                      {"SIGHUP", SIGHUP, EStart::ByTheTest},
                      {"closed terminal", SIGHUP, EStart::FromATerminal}};
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchFolder const scratch;
        fs::path const reports = scratch.Path() / "reports";
        Program program(
            DemoSuite("Waiting", "<x:InfoPopup text=\"Waiting for the operator.\" button=\"Done\" label=\"Wait\"/>"),
            reports, {.start = row.start});
        // The init function's block follows the lock: the run holds it and waits at the prompt.
        bool const waiting =
            WaitUntil([&] { return HasBlockFile(reports, "Block.2.html") && fs::exists(LockFile()); },
                      std::chrono::seconds(60));
        ASSERT_TRUE(waiting) << program.Errors();
        ExpectStoppedWithItsReport(program, reports, row.signal);
    }
}

// A file picker the run waits on ends on the signal as its Cancel would, and so does one the run
// asks for after it: the run ends with its report.
TEST(ProgramSignal, EndsAFilePickerTheRunWaitsOn)
{
    EnsureApplication();
    ScratchFolder const scratch;
    fs::path const reports = scratch.Path() / "reports";
    Program program("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<x:TestSuite xmlns:x=\"http://www.norvane.com/DadUvuvIuiteSchema.xsd\" library=\"cmdfixture\" "
                    "name=\"Picking\">\n<x:InitGroup name=\"Start\"><x:Function name=\"Fixture_Pass\" "
                    "label=\"Start\"/></x:InitGroup>\n"
                    "<x:Function name=\"Fixture_PickFile\" type=\"PassFailTest\" label=\"Picking\"/>\n"
                    "<x:Function name=\"Fixture_PickFile\" type=\"PassFailTest\" label=\"Picking again\"/>\n"
                    "<x:ExitGroup name=\"End\"><x:Function name=\"Fixture_Pass\" label=\"End\"/></x:ExitGroup>\n"
                    "</x:TestSuite>\n",
                    reports, {.library = fs::path(CMD_FIXTURE)});
    // The test's block follows the init group's: the run is at the picker, or about to ask for it.
    bool const picking =
        WaitUntil([&] { return HasBlockFile(reports, "Block.3.html"); }, std::chrono::seconds(60));
    ASSERT_TRUE(picking) << program.Errors();
    ExpectStoppedWithItsReport(program, reports, SIGTERM);
}

// A second signal while the run holds the abort back (it releases hardware) ends the program at once:
// no report, and nothing the program made is left in the temporary folder, neither the lock nor
// the simulated bench's folders; the run's block files stay, and a line says where.
TEST(ProgramSignal, ASecondSignalLeavesNothingInTheTemporaryFolder)
{
    EnsureApplication();
    ScratchFolder const scratch;
    fs::path const reports = scratch.Path() / "reports";
    fs::path const temp = scratch.Path() / "temp";
    fs::create_directories(temp);
    Program program("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<x:TestSuite xmlns:x=\"http://www.norvane.com/DadUvuvIuiteSchema.xsd\" library=\"cmdfixture\" "
                    "name=\"Holding\">\n<x:InitGroup name=\"Start\"><x:Function name=\"Fixture_Pass\" "
                    "label=\"Start\"/></x:InitGroup>\n"
                    "<x:Function name=\"Fixture_HoldAbortBack\" type=\"PassFailTest\" label=\"Holding\"/>\n"
                    "<x:ExitGroup name=\"End\"><x:Function name=\"Fixture_Pass\" label=\"End\"/></x:ExitGroup>\n"
                    "</x:TestSuite>\n",
                    reports,
                    {.library = fs::path(CMD_FIXTURE),
                     .environment = {"TMPDIR=" + temp.string(), "ZEL_BENCH=" BENCH_BIN_DIR "/benches/analyzer.json",
                                     "ZEL_TIME_SCALE=1"}});
    // The test's block follows the init group's: the run holds the abort back, or is about to.
    bool const holding = WaitUntil([&] { return HasBlockFile(reports, "Block.3.html"); }, std::chrono::seconds(60));
    ASSERT_TRUE(holding) << program.Errors();
    ASSERT_FALSE(fs::is_empty(temp)) << "the bench has made nothing";
    program.Signal(SIGINT);
    ASSERT_TRUE(program.DealtWithAndRunning(SIGINT)) << program.Errors();
    EXPECT_EQ(program.Stop(SIGTERM), 128 + SIGTERM) << program.Errors();
    EXPECT_FALSE(Report(reports));
    EXPECT_FALSE(fs::exists(LockFile()));
    EXPECT_TRUE(HasBlockFile(reports, "Block.3.html"));
    EXPECT_NE(program.Errors().find("The program was ended at once, by a second signal (Terminated).\n"
                                    "The test logs of this run are kept in: "),
              std::string::npos)
        << program.Errors();
    EXPECT_TRUE(fs::is_empty(temp)) << "the bench's folders are left";
}

// A kill no program can take, or a crash of the test library, while the run works: the program's
// keeper clears what the run made in the temporary folder and the lock, and the run's block files
// stay, named on standard error with how the program ended.
TEST(ProgramSignal, AKillOrACrashLeavesOnlyTheRunsLogs)
{
    EnsureApplication();
    struct {
        char const* name;
        char const* function; // the suite's test
        char const* said;
    } const rows[] = {
        {"a kill", "Fixture_WaitForAbort", "The program was killed by a signal (Killed) before its run's report.\n"},
        {"a crash", "Fixture_Crash", "The program crashed (Segmentation fault) before its run's report.\n"},
    };
    benchtest::NoCoreFiles const noCoreFiles;
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchFolder const scratch;
        fs::path const reports = scratch.Path() / "reports";
        fs::path const temp = scratch.Path() / "temp";
        fs::create_directories(temp);
        Program program(std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                    "<x:TestSuite xmlns:x=\"http://www.norvane.com/DadUvuvIuiteSchema.xsd\" "
                                    "library=\"cmdfixture\" name=\"Ending\">\n<x:InitGroup name=\"Start\"><x:Function "
                                    "name=\"Fixture_Pass\" label=\"Start\"/></x:InitGroup>\n<x:Function name=\"") +
                            row.function +
                            "\" type=\"PassFailTest\" label=\"Ending\"/>\n<x:ExitGroup name=\"End\"><x:Function "
                            "name=\"Fixture_Pass\" label=\"End\"/></x:ExitGroup>\n</x:TestSuite>\n",
                        reports,
                        {.library = fs::path(CMD_FIXTURE),
                         .environment = {"TMPDIR=" + temp.string(),
                                         "ZEL_BENCH=" BENCH_BIN_DIR "/benches/analyzer.json"}});
        bool const killed = std::string_view(row.function) == "Fixture_WaitForAbort";
        if (killed) {
            // The test's block follows the init group's: the run is at its test.
            ASSERT_TRUE(WaitUntil([&] { return HasBlockFile(reports, "Block.3.html"); }, std::chrono::seconds(60)))
                << program.Errors();
            kill(benchtest::ProgramOf(program.ProcessId()), SIGKILL);
        }
        EXPECT_EQ(program.Finish(), 128 + (killed ? SIGKILL : SIGSEGV)) << "the program's status, from its parent";
        EXPECT_NE(program.Errors().find(std::string(row.said) + "The test logs of this run are kept in: "),
                  std::string::npos)
            << program.Errors();
        EXPECT_FALSE(Report(reports));
        if (killed) {
            EXPECT_TRUE(HasBlockFile(reports, "Block.3.html")) << "what reached the disk stays";
        }
        EXPECT_FALSE(fs::exists(LockFile()));
        EXPECT_TRUE(fs::is_empty(temp)) << "the bench's folders are left";
    }
}

// A suite whose run passes with no prompt but its verdict.
std::string const kFinishedSuite =
    DemoSuite("Finished", "<x:Function name=\"Demo_CheckRailVoltage\" type=\"PassFailTest\" label=\"Rail\">"
                          "<x:Parameter name=\"millivolts\" type=\"LONG\" passed=\"byVal\" value=\"3300\"/>"
                          "</x:Function>");

// The run's report, once written whole and its block files gone after it.
std::optional<std::string> WrittenReport(fs::path const& reports)
{
    bool const reported = WaitUntil(
        [&] {
            std::optional<fs::path> const report = Report(reports);
            return report && FileText(*report).ends_with("</HTML>\n") && !HasBlockFile(reports);
        },
        std::chrono::seconds(60));
    if (!reported)
        return std::nullopt;
    return FileText(*Report(reports));
}

// What a program started for a late signal needs: a bench, whose folders go to a temporary folder
// of the test's own, and the signal the console fixture sends.
struct SLateSignalRun {
    fs::path temp;
    std::vector<std::string> environment;

    SLateSignalRun(fs::path folder, int signal)
        : temp(std::move(folder)),
          environment{"TMPDIR=" + temp.string(), "ZEL_BENCH=" BENCH_BIN_DIR "/benches/analyzer.json",
                      "FIXTURE_SIGNAL=" + std::to_string(signal)}
    {
        fs::create_directories(temp);
    }
    // Nothing the bench made is left in it.
    bool TempIsEmpty() const { return fs::is_empty(temp); }
};

// What the console fixture says once the program has dealt with the signal it sent at `moment`.
std::string SentAndDealtWith(int signal, char const* moment)
{
    return "Fixture sent signal " + std::to_string(signal) + " " + moment + ": dealt with.";
}

// From the report on, down to the program's last destructor, a signal changes nothing of the run:
// at the verdict it ends the program as closing the window would, and later, whether one came at
// the verdict or not, it changes neither the exit code nor the report, and leaves neither the
// lock, the block files nor the bench's folders. The test sends it at the verdict; the program
// sends it itself (the fixture's clean-up functions) while its clean-up function runs or at its
// last destructor, after a run that ended on its own and closed the window.
TEST(ProgramSignal, ASignalFromTheReportOnChangesNothing)
{
    EnsureApplication();
    struct {
        char const* name;
        bool atTheVerdict;   // the test sends one while the verdict shows
        char const* cleanup; // the fixture's clean-up function that sends one later, or null
        char const* moment;  // as the fixture names it
    } const rows[] = {
        {"at the verdict", true, nullptr, nullptr},
        {"in the clean-up function", false, "Fixture_SignalAtCleanup", "in the clean-up function"},
        {"at the last destructor", false, "Fixture_SignalAtExit", "at the last destructor"},
        {"at the verdict and in the clean-up function", true, "Fixture_SignalAtCleanup", "in the clean-up function"},
        {"at the verdict and at the last destructor", true, "Fixture_SignalAtExit", "at the last destructor"},
    };
    for (auto const& row : rows) {
        for (int const signal : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(row.name) + ", " + strsignal(signal));
            ScratchFolder const scratch;
            fs::path const reports = scratch.Path() / "reports";
            SLateSignalRun const late(scratch.Path() / "temp", signal);
            Program program(kFinishedSuite, reports,
                            {.init = row.atTheVerdict ? "StartRunInit" : "RunSuiteInit",
                             .cleanup = row.cleanup,
                             .environment = late.environment});
            std::optional<std::string> written;
            if (row.atTheVerdict) {
                written = WrittenReport(reports);
                ASSERT_TRUE(written) << program.Errors();
                program.Signal(signal);
            }
            EXPECT_EQ(program.Finish(), 0) << program.Errors();
            if (row.moment != nullptr) {
                EXPECT_NE(program.Errors().find(SentAndDealtWith(signal, row.moment)), std::string::npos)
                    << program.Errors();
            }
            std::optional<fs::path> const report = Report(reports);
            ASSERT_TRUE(report) << program.Errors();
            std::string const text = FileText(*report);
            EXPECT_NE(text.find("<STRONG>RESULT</STRONG>: passed<BR>"), std::string::npos) << text;
            EXPECT_EQ(text.find("TEST SUITE ABORTED BY USER."), std::string::npos) << text;
            if (written) {
                EXPECT_EQ(text, *written);
            }
            EXPECT_FALSE(fs::exists(LockFile()));
            EXPECT_FALSE(HasBlockFile(reports));
            EXPECT_TRUE(late.TempIsEmpty()) << "the bench's folders are left";
        }
    }
}

// A run a signal stopped ends the program with that signal's number, also when its terminal hangs
// up after its report; a second request after its report ends the program at once, saying so,
// with that signal's. Neither leaves anything behind, and the report stays.
TEST(ProgramSignal, AStoppedRunKeepsTheSignalThatStoppedIt)
{
    EnsureApplication();
    struct {
        char const* cleanup;
        char const* moment;
    } const rows[] = {{"Fixture_SignalAtCleanup", "in the clean-up function"},
                      {"Fixture_SignalAtExit", "at the last destructor"}};
    for (auto const& row : rows) {
        for (int const late : {SIGHUP, SIGTERM}) {
            SCOPED_TRACE(std::string(row.moment) + ", " + strsignal(late));
            ScratchFolder const scratch;
            fs::path const reports = scratch.Path() / "reports";
            SLateSignalRun const run(scratch.Path() / "temp", late);
            Program program(
                DemoSuite("Waiting", "<x:InfoPopup text=\"Waiting for the operator.\" button=\"Done\" label=\"Wait\"/>"),
                reports, {.cleanup = row.cleanup, .environment = run.environment});
            bool const waiting =
                WaitUntil([&] { return HasBlockFile(reports, "Block.2.html") && fs::exists(LockFile()); },
                          std::chrono::seconds(60));
            ASSERT_TRUE(waiting) << program.Errors();
            bool const atOnce = late != SIGHUP;
            EXPECT_EQ(program.Stop(SIGINT), 128 + (atOnce ? late : SIGINT)) << program.Errors();
            std::optional<fs::path> const report = Report(reports);
            ASSERT_TRUE(report);
            EXPECT_NE(FileText(*report).find("<STRONG>RESULT</STRONG>: aborted<BR>"), std::string::npos);
            EXPECT_FALSE(fs::exists(LockFile()));
            EXPECT_FALSE(HasBlockFile(reports));
            EXPECT_EQ(program.Errors().find(SentAndDealtWith(late, row.moment)) != std::string::npos, !atOnce)
                << program.Errors();
            EXPECT_EQ(program.Errors().find("The program was ended after its report, by a second signal") !=
                          std::string::npos,
                      atOnce)
                << program.Errors();
            EXPECT_TRUE(run.TempIsEmpty()) << "the bench's folders are left";
        }
    }
}

// A device that does not answer after a passed run whose window has closed, in the clean-up
// function or in a lab library's static object as the program ends after main: the first signal
// changes nothing, and the program ends as it would once the device answers within the grace; one
// whose device never answers is ended when the grace has passed (its least on the bench's faster
// clock, 1 s), and a second signal ends it at once, each with 128 + that signal and a line that
// says so, leaving the report as written and neither the lock, the block files nor the bench's
// folders. A request after a hang-up (its shell's SIGTERM) is one stop with it.
TEST(ProgramSignal, ASecondSignalEndsAProgramWhoseCleanUpHangs)
{
    EnsureApplication();
    struct {
        char const* name;
        char const* cleanup; // the console fixture's clean-up function
        char const* waits;   // what it says as it waits
    } const devices[] = {
        {"a clean-up function", "Fixture_CleanupHangs", "Fixture clean-up function waits for its device."},
        {"a static object", "Fixture_CleanupLeavesItsDeviceToTheEnd",
         "Fixture's static device handle waits for its device."},
    };
    char const* const afterTheGrace = "The program was ended after its report: it had not ended 1 s after a signal";
    char const* const atOnce = "The program was ended after its report, by a second signal";
    struct {
        char const* name;
        std::vector<int> sent; // each dealt with before the next is sent
        bool answers;          // the device is let answer after them
        int exitCode;
        char const* said = nullptr;
    } const rows[] = {
        {"Ctrl-C alone", {SIGINT}, true, 0},
        {"a hang-up twice", {SIGHUP, SIGHUP}, true, 0},
        {"Ctrl-C alone, the device never answers", {SIGINT}, false, 128 + SIGINT, afterTheGrace},
        {"a closed window's terminal, the device never answers", {SIGHUP, SIGHUP}, false, 128 + SIGHUP,
         afterTheGrace},
        {"Ctrl-C twice", {SIGINT, SIGINT}, false, 128 + SIGINT, atOnce},
        {"a hang-up, then SIGTERM", {SIGHUP, SIGTERM}, false, 128 + SIGHUP, afterTheGrace},
        {"a hang-up, then SIGTERM twice", {SIGHUP, SIGTERM, SIGTERM}, false, 128 + SIGTERM, atOnce},
    };
    for (auto const& device : devices) {
        for (auto const& row : rows) {
            SCOPED_TRACE(std::string(device.name) + ", " + row.name);
            ScratchFolder const scratch;
            fs::path const reports = scratch.Path() / "reports";
            fs::path const release = scratch.Path() / "released";
            SLateSignalRun late(scratch.Path() / "temp", 0);
            late.environment.push_back("FIXTURE_RELEASE=" + release.string());
            // A device let answer after the signals answers well within the grace of real time.
            if (row.answers)
                late.environment.push_back("ZEL_TIME_SCALE=1");
            Program program(kFinishedSuite, reports,
                            {.init = "RunSuiteInit", .cleanup = device.cleanup, .environment = late.environment});
            ASSERT_TRUE(program.WaitForError(device.waits)) << program.Errors();
            std::optional<fs::path> const report = Report(reports);
            ASSERT_TRUE(report) << program.Errors();
            std::string const written = FileText(*report);
            for (std::size_t at = 0; at < row.sent.size(); ++at) {
                program.Signal(row.sent[at]);
                if (row.said != atOnce || at + 1 < row.sent.size()) {
                    ASSERT_TRUE(program.DealtWithAndRunning(row.sent[at])) << program.Errors();
                }
            }
            if (row.answers)
                std::ofstream(release) << "released";
            EXPECT_EQ(program.Finish(), row.exitCode) << program.Errors();
            for (char const* said : {afterTheGrace, atOnce}) {
                EXPECT_EQ(program.Errors().find(said) != std::string::npos, row.said == said) << program.Errors();
            }
            EXPECT_EQ(FileText(*report), written) << "the report as written";
            EXPECT_NE(written.find("<STRONG>RESULT</STRONG>: passed<BR>"), std::string::npos) << written;
            EXPECT_FALSE(fs::exists(LockFile()));
            EXPECT_FALSE(HasBlockFile(reports));
            EXPECT_TRUE(late.TempIsEmpty()) << "the bench's folders are left";
        }
    }
}

// A hang-up ignored when the program starts (nohup) stays ignored: the run passes and the window
// ends as the run's driver closes it. Ctrl-C and a kill stop the run however they stood at its
// start. The run's test sends the signal and goes on once the program has dealt with it.
TEST(ProgramSignal, AHangUpIgnoredAtStartStaysIgnored)
{
    EnsureApplication();
    struct {
        int signal;
        int exitCode;
        char const* result;
    } const rows[] = {{SIGHUP, 0, "passed"}, {SIGINT, 128 + SIGINT, "aborted"}, {SIGTERM, 128 + SIGTERM, "aborted"}};
    for (auto const& row : rows) {
        SCOPED_TRACE(strsignal(row.signal));
        ScratchFolder const scratch;
        fs::path const reports = scratch.Path() / "reports";
        Program program("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<x:TestSuite xmlns:x=\"http://www.norvane.com/DadUvuvIuiteSchema.xsd\" library=\"cmdfixture\" "
                        "name=\"Signalling\">\n<x:InitGroup name=\"Start\"><x:Function name=\"Fixture_Pass\" "
                        "label=\"Start\"/></x:InitGroup>\n"
                        "<x:Function name=\"Fixture_SignalMidRun\" type=\"PassFailTest\" label=\"Signalling\"/>\n"
                        "<x:Function name=\"Fixture_Pass\" type=\"PassFailTest\" label=\"After\"/>\n"
                        "<x:ExitGroup name=\"End\"><x:Function name=\"Fixture_Pass\" label=\"End\"/></x:ExitGroup>\n"
                        "</x:TestSuite>\n",
                        reports,
                        {.library = fs::path(CMD_FIXTURE),
                         .init = "RunSuiteInit",
                         .environment = {"FIXTURE_SIGNAL=" + std::to_string(row.signal)},
                         .ignoredAtStart = row.signal});
        EXPECT_EQ(program.Finish(), row.exitCode) << program.Errors();
        EXPECT_NE(program.Errors().find(SentAndDealtWith(row.signal, "in a test")), std::string::npos)
            << program.Errors();
        std::optional<fs::path> const report = Report(reports);
        ASSERT_TRUE(report) << program.Errors();
        EXPECT_NE(FileText(*report).find(std::string("<STRONG>RESULT</STRONG>: ") + row.result + "<BR>"),
                  std::string::npos);
        EXPECT_FALSE(fs::exists(LockFile()));
    }
}

// A signal once the suite's clean-up has begun (it releases the execution lock first) finds
// nothing left to abort: the run keeps its result and the program ends as closing the window
// would.
TEST(ProgramSignal, ASignalOnceTheSuiteHasEndedChangesNothing)
{
    EnsureApplication();
    ScratchFolder const scratch;
    fs::path const reports = scratch.Path() / "reports";
    benchtest::FileRemoval lockReleased(LockFile());
    Program program(kFinishedSuite, reports);
    ASSERT_TRUE(lockReleased.Wait()) << program.Errors();
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Finish(), 0) << program.Errors();
    std::optional<fs::path> const report = Report(reports);
    ASSERT_TRUE(report);
    std::string const written = FileText(*report);
    EXPECT_NE(written.find("<STRONG>RESULT</STRONG>: passed<BR>"), std::string::npos) << written;
    EXPECT_EQ(written.find("TEST SUITE ABORTED BY USER."), std::string::npos) << written;
    EXPECT_FALSE(HasBlockFile(reports));
}

} // namespace
