// The real program and a signal (Ctrl-C, a kill, a closed terminal). While a run waits for the
// operator, the first one aborts it as the Abort button does: the run writes its report and the
// program ends with 128 + the signal, leaving neither the run's temporary folder nor the
// execution lock. While the verdict of a finished run shows, its report is already written and a
// signal changes nothing of the run.
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include "ClosedTerminal.h"
#include "FileRemoval.h"
#include "RunRecord.h"
#include "SandboxHome.h"
#include "WindowFixture.h"

using namespace bvtest;

namespace {

namespace fs = std::filesystem;

// How the program is started: by the test, or by a shell on a terminal that the test then closes.
enum class EStart { ByTheTest, FromATerminal };

// The program, started on the suite of a folder of its own; its init library starts the run and
// leaves every prompt to the test.
class Program
{
public:
    Program(std::string const& suite, fs::path const& reports, std::optional<fs::path> const& library = std::nullopt,
            EStart start = EStart::ByTheTest)
    {
        m_folder.Add("Run.daduvuvi", suite);
        if (library)
            m_folder.AddLibrary(*library);
        fs::path const driver(SCREENSHOT_DRIVER);
        fs::copy_file(driver, m_folder.Path() / driver.filename());
        SetSetting("InitFunctionLib", "benchview_screenshot_driver");
        SetSetting("InitFunctionName", "StartRunInit");
        SetSetting("LogOutputFolder", QString::fromStdString(reports.string()));
        if (start == EStart::FromATerminal) {
            m_terminal.emplace(BENCHVIEW_EXE, std::vector<std::string>{"-app", kAppName}, m_folder.Path(),
                               std::vector<std::string>{"QT_QPA_PLATFORM=offscreen"});
            return;
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_process.setProcessEnvironment(environment);
        m_process.setWorkingDirectory(QString::fromStdString(m_folder.Path().string()));
        m_process.start(QStringLiteral(BENCHVIEW_EXE), {QStringLiteral("-app"), QString::fromLatin1(kAppName)});
    }
    ~Program()
    {
        for (char const* key : {"InitFunctionLib", "InitFunctionName", "LogOutputFolder"})
            RemoveSetting(QString::fromLatin1(key));
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    Program(Program const&) = delete;
    Program& operator=(Program const&) = delete;

    void Signal(int signal) { kill(static_cast<pid_t>(m_process.processId()), signal); }
    // The exit code of a normal end; -1 for none in time.
    int Finish()
    {
        if (!m_process.waitForFinished(60000) || m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        return m_process.exitCode();
    }
    std::string Errors() { return m_terminal ? m_terminal->Output() : m_process.readAllStandardError().toStdString(); }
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
        fs::path const reports = benchtest::SandboxHome() / ("signal-reports-" + std::string(row.name));
        Program program(
            DemoSuite("Waiting", "<x:InfoPopup text=\"Waiting for the operator.\" button=\"Done\" label=\"Wait\"/>"),
            reports, std::nullopt, row.start);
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
    fs::path const reports = benchtest::SandboxHome() / "signal-at-a-picker";
    Program program("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<x:TestSuite xmlns:x=\"http://www.norvane.com/DadUvuvIuiteSchema.xsd\" library=\"cmdfixture\" "
                    "name=\"Picking\">\n<x:InitGroup name=\"Start\"><x:Function name=\"Fixture_Pass\" "
                    "label=\"Start\"/></x:InitGroup>\n"
                    "<x:Function name=\"Fixture_PickFile\" type=\"PassFailTest\" label=\"Picking\"/>\n"
                    "<x:Function name=\"Fixture_PickFile\" type=\"PassFailTest\" label=\"Picking again\"/>\n"
                    "<x:ExitGroup name=\"End\"><x:Function name=\"Fixture_Pass\" label=\"End\"/></x:ExitGroup>\n"
                    "</x:TestSuite>\n",
                    reports, fs::path(CMD_FIXTURE));
    // The test's block follows the init group's: the run is at the picker, or about to ask for it.
    bool const picking =
        WaitUntil([&] { return HasBlockFile(reports, "Block.3.html"); }, std::chrono::seconds(60));
    ASSERT_TRUE(picking) << program.Errors();
    ExpectStoppedWithItsReport(program, reports, SIGTERM);
}

// The verdict of a finished run shows: its report is written already, and a signal there ends
// the program as closing the window would, changing nothing of the run.
TEST(ProgramSignal, TheReportIsWrittenBeforeTheVerdictShows)
{
    EnsureApplication();
    fs::path const reports = benchtest::SandboxHome() / "signal-at-the-verdict";
    Program program(DemoSuite("Finished", "<x:Function name=\"Demo_CheckRailVoltage\" type=\"PassFailTest\" "
                                          "label=\"Rail\"><x:Parameter name=\"millivolts\" type=\"LONG\" "
                                          "passed=\"byVal\" value=\"3300\"/></x:Function>"),
                    reports);
    // Whole, and its block files gone after it.
    bool const reported = WaitUntil(
        [&] {
            std::optional<fs::path> const report = Report(reports);
            return report && FileText(*report).ends_with("</HTML>\n") && !HasBlockFile(reports);
        },
        std::chrono::seconds(60));
    ASSERT_TRUE(reported) << program.Errors();
    std::string const written = FileText(*Report(reports));
    EXPECT_NE(written.find("<STRONG>RESULT</STRONG>: passed<BR>"), std::string::npos) << written;
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Finish(), 0) << program.Errors();
    EXPECT_EQ(FileText(*Report(reports)), written);
    EXPECT_FALSE(fs::exists(LockFile()));
    EXPECT_FALSE(HasBlockFile(reports));
}

// A signal once the suite's clean-up has begun (it releases the execution lock first) finds
// nothing left to abort: the run keeps its result and the program ends as closing the window
// would.
TEST(ProgramSignal, ASignalOnceTheSuiteHasEndedChangesNothing)
{
    EnsureApplication();
    fs::path const reports = benchtest::SandboxHome() / "signal-at-the-suite-end";
    benchtest::FileRemoval lockReleased(LockFile());
    Program program(DemoSuite("Finished", "<x:Function name=\"Demo_CheckRailVoltage\" type=\"PassFailTest\" "
                                          "label=\"Rail\"><x:Parameter name=\"millivolts\" type=\"LONG\" "
                                          "passed=\"byVal\" value=\"3300\"/></x:Function>"),
                    reports);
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
