// The real program on an X server of its own, which then ends under it: a display that goes away
// (a remote desktop that drops, a logout) stops a run as a hang-up does. Nothing crashes, the run
// writes its report ("aborted") and the program ends with 129, leaving neither the execution lock,
// the run's block files nor anything in its temporary folder (the bench's folders). At a finished
// run's verdict the report is written already: it stays as it was and the program ends with 0.
// The same holds where the lab quiets Qt's warnings, however it does, and the warnings stay
// quiet; the clean-up function the settings name runs as after a hang-up, its result the exit code.
// Qt's Wayland plugin ends the process itself, with 1, as soon as it finds its compositor gone: the
// program's keeper then clears what the run held, and the run's per-test logs stay, named.
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStandardPaths>

#include "PrivateWaylandServer.h"
#include "PrivateXServer.h"
#include "RunRecord.h"
#include "ShellSignals.h"
#include "WindowFixture.h"
#include "WorkingDirectory.h"

using namespace bvtest;

namespace {

namespace fs = std::filesystem;

// How the lab quiets Qt's warnings, each where Qt reads it: none, the environment, or the user's
// or the system's qtlogging.ini (the system's is looked for in the system configuration folders,
// which the sandbox keeps inside its own).
enum class EQuiet { None, DefaultByEnvironment, AllByEnvironment, ByUserFile, BySystemFile };

constexpr char const* kQuietDefault = "default.warning=false";

// The rule where `how` puts it, for the program's life: its file goes with it.
class QuietQt
{
public:
    QuietQt(EQuiet how, QProcessEnvironment& environment)
    {
        // Nothing of the test's own environment decides how quiet the program is.
        environment.remove(QStringLiteral("QT_LOGGING_RULES"));
        environment.remove(QStringLiteral("QT_LOGGING_CONF"));
        switch (how) {
        case EQuiet::None:
            return;
        case EQuiet::DefaultByEnvironment:
            environment.insert(QStringLiteral("QT_LOGGING_RULES"), QLatin1String(kQuietDefault));
            return;
        case EQuiet::AllByEnvironment:
            environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.warning=false"));
            return;
        case EQuiet::ByUserFile:
            Write(environment.value(QStringLiteral("XDG_CONFIG_HOME")));
            return;
        case EQuiet::BySystemFile:
            // The first of the system's folders is the one Qt looks in first.
            Write(environment.value(QStringLiteral("XDG_CONFIG_DIRS")).section(QLatin1Char(':'), 0, 0));
            return;
        }
    }
    ~QuietQt()
    {
        std::error_code ignored;
        if (!m_file.empty())
            fs::remove(m_file, ignored);
    }
    QuietQt(QuietQt const&) = delete;
    QuietQt& operator=(QuietQt const&) = delete;

private:
    void Write(QString const& configFolder)
    {
        m_file = fs::path(configFolder.toStdString()) / "QtProject" / "qtlogging.ini";
        fs::create_directories(m_file.parent_path());
        std::ofstream(m_file) << "[Rules]\n" << kQuietDefault << "\n";
    }

    fs::path m_file;
};

// A socket's path holds at most 107 bytes.
constexpr std::size_t kDeeperThanASocketPath = 108;

// The display the window is given, and that goes away under it.
enum class EDisplay { X11, Wayland };

// A display server of the test's own: what puts a program on it (NAME, value), and its end.
class PrivateDisplay
{
public:
    PrivateDisplay(EDisplay kind, fs::path const& scratch) : m_kind(kind)
    {
        fs::path const output = scratch / "display-server.txt";
        char const* const program = kind == EDisplay::X11 ? "Xvfb" : "weston";
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
            m_cannotRun = std::string(program) + " is not installed (Debian's " +
                          (kind == EDisplay::X11 ? "xvfb" : "weston") + "): the window cannot be given a display to lose";
            return;
        }
        if (kind == EDisplay::X11) {
            auto& server = m_x.emplace(output);
            Take(server.State() == benchtest::PrivateXServer::EState::CannotRun,
                 server.State() == benchtest::PrivateXServer::EState::Running, output);
            m_environment = {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", server.Display()}};
        } else {
            // Deeper than a socket's path may be, as a test's own folder may be (a TMPDIR deep in a
            // tree): the compositor's display must not depend on it.
            auto& server = m_wayland.emplace(scratch / std::string(kDeeperThanASocketPath, 'd') / "runtime", output);
            Take(server.State() == benchtest::PrivateWaylandServer::EState::CannotRun,
                 server.State() == benchtest::PrivateWaylandServer::EState::Running, output);
            // Qt's own input method for Wayland draws a line edit's cursor from a seat the headless
            // compositor has no text input for, and crashes: the plain one draws it.
            m_environment = {{"QT_QPA_PLATFORM", "wayland"},
                             {"WAYLAND_DISPLAY", server.Display()},
                             {"XDG_RUNTIME_DIR", server.Runtime().string()},
                             {"QT_IM_MODULE", "none"}};
        }
    }
    // Why it cannot run here (it is not installed); empty where it can.
    std::string const& CannotRun() const { return m_cannotRun; }
    // Why it gave no display; empty where it runs.
    std::string const& NoDisplay() const { return m_noDisplay; }
    std::vector<std::pair<std::string, std::string>> const& Environment() const { return m_environment; }
    // What Qt's plugin says as it finds its connection broken.
    char const* LossWarning() const
    {
        return m_kind == EDisplay::X11 ? "The X11 connection broke" : "The Wayland connection broke";
    }
    void End()
    {
        if (m_x)
            m_x->End();
        if (m_wayland)
            m_wayland->End();
    }

private:
    // An installed server that gives no display fails the test, with what it said: only one that is
    // not installed is a reason to skip.
    void Take(bool ended, bool running, fs::path const& output)
    {
        if (!running)
            m_noDisplay = std::string(ended ? "the display server ended before it gave a display: "
                                            : "the display server gave no display in time: ") +
                          FileText(output);
    }

    EDisplay m_kind;
    std::optional<benchtest::PrivateXServer> m_x;
    std::optional<benchtest::PrivateWaylandServer> m_wayland;
    std::vector<std::pair<std::string, std::string>> m_environment;
    std::string m_cannotRun;
    std::string m_noDisplay;
};

// The program on the display, started on the suite of a folder of its own with a temporary folder
// of its own; its init library starts the run and leaves every prompt to the test.
class WindowOnDisplay
{
public:
    WindowOnDisplay(PrivateDisplay const& display, std::string const& suite, std::vector<fs::path> const& libraries,
                    char const* bench, char const* cleanup, fs::path const& reports, fs::path const& temp, EQuiet quiet)
        : m_environment(QProcessEnvironment::systemEnvironment()), m_quiet(quiet, m_environment)
    {
        m_folder.Add("Run.daduvuvi", suite);
        for (fs::path const& library : libraries)
            m_folder.AddLibrary(library);
        m_folder.AddLibrary(SCREENSHOT_DRIVER);
        SetSetting("InitFunctionLib", "benchview_screenshot_driver");
        SetSetting("InitFunctionName", "StartRunInit");
        SetSetting("LogOutputFolder", QString::fromStdString(reports.string()));
        if (cleanup != nullptr) {
            SetSetting("CleanupFunctionLib", "cmdfixture");
            SetSetting("CleanupFunctionName", cleanup);
        }
        fs::create_directories(temp);
        for (auto const& [name, value] : display.Environment())
            m_environment.insert(QString::fromStdString(name), QString::fromStdString(value));
        m_environment.insert(QStringLiteral("TMPDIR"), QString::fromStdString(temp.string()));
        if (bench != nullptr)
            m_environment.insert(QStringLiteral("ZEL_BENCH"), QStringLiteral(BENCH_BIN_DIR "/") + QLatin1String(bench));
        m_process.setProcessEnvironment(m_environment);
        // In a file: the program's keeper says how it ended after the program has gone.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setStandardOutputFile(QString::fromStdString(OutputFile().string()));
        m_process.setWorkingDirectory(QString::fromStdString(m_folder.Path().string()));
        benchtest::GiveAShellsSignals(m_process);
        m_process.start(QStringLiteral(BENCHVIEW_EXE), {QStringLiteral("-app"), QString::fromLatin1(kAppName)});
        m_process.waitForStarted();
    }
    ~WindowOnDisplay()
    {
        for (char const* key :
             {"InitFunctionLib", "InitFunctionName", "LogOutputFolder", "CleanupFunctionLib", "CleanupFunctionName"})
            RemoveSetting(QString::fromLatin1(key));
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    WindowOnDisplay(WindowOnDisplay const&) = delete;
    WindowOnDisplay& operator=(WindowOnDisplay const&) = delete;

    // The exit code of an end of its own (no crash); -1 for none in time. What the program held is
    // cleared, and all it said is said, once its keeper has ended too.
    int Finish()
    {
        bool const ended = m_process.waitForFinished(120000);
        if (!ended || m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        return m_process.exitCode();
    }
    std::string Output() { return FileText(OutputFile()); }

private:
    fs::path OutputFile() const { return m_folder.Path() / "output.txt"; }

    SuiteFolder m_folder;
    QProcessEnvironment m_environment;
    QuietQt m_quiet;
    QProcess m_process;
};

bool HoldsAnything(fs::path const& folder)
{
    std::error_code ignored;
    return fs::directory_iterator(folder, ignored) != fs::directory_iterator();
}

std::string FixtureSuite(std::string const& name, char const* test)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<x:TestSuite xmlns:x=\"http://www.norvane.com/DadUvuvIuiteSchema.xsd\" library=\"cmdfixture\" name=\"" +
           name + "\">\n<x:InitGroup name=\"Start\"><x:Function name=\"Fixture_Pass\" label=\"Start\"/></x:InitGroup>\n" +
           "<x:Function name=\"" + test + "\" type=\"PassFailTest\" label=\"" + name + "\"/>\n" +
           "<x:ExitGroup name=\"End\"><x:Function name=\"Fixture_Pass\" label=\"End\"/></x:ExitGroup>\n</x:TestSuite>\n";
}

// Where the run is when the display goes, reached as the files show it.
using Reached = std::function<bool(fs::path const& reports, fs::path const& temp)>;

bool AtAPrompt(fs::path const& reports, fs::path const&)
{
    // The init function's block follows the lock: the run holds it and waits at the prompt.
    return HasBlockFile(reports, "Block.2.html") && fs::exists(LockFile());
}

bool InTheTest(fs::path const& reports, fs::path const&)
{
    // The test's block follows the init group's.
    return HasBlockFile(reports, "Block.3.html");
}

bool AtTheVifPickerOnTheBench(fs::path const& reports, fs::path const& temp)
{
    // The suite asks for the product's VIF once the bench (its analyzer's folder) is up.
    return HasBlockFile(reports, "Block.2.html") && HoldsAnything(temp);
}

bool AtTheVerdict(fs::path const& reports, fs::path const&)
{
    std::optional<fs::path> const report = Report(reports);
    return report && FileText(*report).ends_with("</HTML>\n") && !HasBlockFile(reports);
}

std::string PromptSuite()
{
    return DemoSuite("Waiting", "<x:InfoPopup text=\"Waiting for the operator.\" button=\"Done\" label=\"Wait\"/>");
}

std::string FinishingSuite()
{
    return DemoSuite("Finished", "<x:Function name=\"Demo_CheckRailVoltage\" type=\"PassFailTest\" label=\"Rail\">"
                                 "<x:Parameter name=\"millivolts\" type=\"LONG\" passed=\"byVal\" value=\"3300\"/>"
                                 "</x:Function>");
}

struct SRow {
    char const* name;
    std::string suite;
    std::vector<fs::path> libraries;
    char const* bench;
    Reached reached;
    int exitCode;
    char const* result;
    EQuiet quiet = EQuiet::None;
    // The clean-up function of the fixture library the settings name, if any.
    char const* cleanup = nullptr;
};

void EndTheDisplayUnder(std::vector<SRow> const& rows, EDisplay kind = EDisplay::X11)
{
    EnsureApplication();
    for (SRow const& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchFolder const scratch;
        PrivateDisplay server(kind, scratch.Path());
        if (!server.CannotRun().empty())
            GTEST_SKIP() << server.CannotRun();
        ASSERT_TRUE(server.NoDisplay().empty()) << server.NoDisplay();
        fs::path const reports = scratch.Path() / "reports";
        fs::path const temp = scratch.Path() / "temp";
        WindowOnDisplay program(server, row.suite, row.libraries, row.bench, row.cleanup, reports, temp, row.quiet);
        bool const reached = WaitUntil([&] { return row.reached(reports, temp); }, std::chrono::seconds(60));
        ASSERT_TRUE(reached) << program.Output();
        std::optional<fs::path> const before = Report(reports);
        std::string const written = before ? FileText(*before) : std::string();

        server.End();
        int const exitCode = program.Finish();
        std::string const output = program.Output();
        EXPECT_EQ(exitCode, row.exitCode) << output;
        // The lab's quiet stays: the plugin's warning too is kept out of the output.
        if (row.quiet != EQuiet::None) {
            EXPECT_EQ(output.find(server.LossWarning()), std::string::npos) << output;
        }
        std::optional<fs::path> const report = Report(reports);
        std::string const text = report ? FileText(*report) : std::string();
        if (kind == EDisplay::Wayland && !before) {
            EXPECT_FALSE(report);
            EXPECT_NE(output.find("The program ended with 1 before its run's report.\n"
                                  "The test logs of this run are kept in: "),
                      std::string::npos)
                << output;
        } else {
            // The result may link to the test that ended the run.
            std::regex const result("<STRONG>RESULT</STRONG>: (<A [^>]*>)?" + std::string(row.result));
            EXPECT_TRUE(std::regex_search(text, result)) << (report ? text : "no report");
            EXPECT_FALSE(HasBlockFile(reports));
        }
        if (before) {
            EXPECT_EQ(text, written);
        } else if (kind == EDisplay::X11) {
            EXPECT_NE(text.find("The window's display has gone away."), std::string::npos) << text;
        }
        EXPECT_FALSE(fs::exists(LockFile()));
        EXPECT_FALSE(HoldsAnything(temp));
    }
}

std::vector<SRow> Moments()
{
    return {
        {"at a prompt", PromptSuite(), {}, nullptr, AtAPrompt, 129, "aborted"},
        {"in a test", FixtureSuite("Waiting", "Fixture_WaitForAbort"), {CMD_FIXTURE}, nullptr, InTheTest, 129,
         "aborted"},
        {"at a file picker", FixtureSuite("Picking", "Fixture_PickFile"), {CMD_FIXTURE}, nullptr, InTheTest, 129,
         "aborted"},
        {"at the VIF picker, on the bench",
         FileText(BENCH_BIN_DIR "/suites/testdata/TransportLayerEnumeration.daduvuvi"),
         {BENCH_BIN_DIR "/libfabrictests.so"},
         "benches/analyzer.reply.silent.json",
         AtTheVifPickerOnTheBench,
         129,
         "aborted"},
        {"at the verdict", FinishingSuite(), {}, nullptr, AtTheVerdict, 0, "passed"},
    };
}

TEST(DisplayLoss, TheDisplayGoingAwayStopsTheRunAsAHangUp)
{
    EndTheDisplayUnder(Moments());
}

// Qt's Wayland plugin ends the process at once, with 1, where it finds its connection broken (on
// a thread of its own, or wherever the window next draws): at any moment the lock and the bench's
// folders go, a report written stays, and the per-test logs of a run without one stay, named.
TEST(DisplayLoss, AWaylandCompositorThatEndsLeavesOnlyTheRunsLogs)
{
    std::vector<SRow> rows = Moments();
    for (SRow& row : rows)
        row.exitCode = 1;
    EndTheDisplayUnder(rows, EDisplay::Wayland);
}

// How the program finds its display gone is the same at every moment: each way of quieting is
// tried at a prompt, where the window's thread is deepest (in the prompt's own loop), and two of
// them also in a test (the window's own loop) and at the verdict (no run left to stop).
TEST(DisplayLoss, TheDisplayGoingAwayIsFoundHoweverTheLabQuietsQt)
{
    EndTheDisplayUnder({
        {"at a prompt, quiet in the environment", PromptSuite(), {}, nullptr, AtAPrompt, 129, "aborted",
         EQuiet::DefaultByEnvironment},
        {"at a prompt, quiet in the user's file", PromptSuite(), {}, nullptr, AtAPrompt, 129, "aborted",
         EQuiet::ByUserFile},
        {"at a prompt, quiet in the system's file", PromptSuite(), {}, nullptr, AtAPrompt, 129, "aborted",
         EQuiet::BySystemFile},
        {"at a prompt, all quiet in the environment", PromptSuite(), {}, nullptr, AtAPrompt, 129, "aborted",
         EQuiet::AllByEnvironment},
        {"in a test, all quiet in the environment", FixtureSuite("Waiting", "Fixture_WaitForAbort"), {CMD_FIXTURE},
         nullptr, InTheTest, 129, "aborted", EQuiet::AllByEnvironment},
        {"at the verdict, quiet in the environment", FinishingSuite(), {}, nullptr, AtTheVerdict, 0, "passed",
         EQuiet::DefaultByEnvironment},
    });
}

// The clean-up function releases what the init function set up: it runs as after a hang-up, and
// its positive result is the exit code. It also tells the operator it ran, a prompt that no
// display can show: it must neither wait nor end the program.
TEST(DisplayLoss, TheCleanUpFunctionRunsAsAfterAHangUp)
{
    EndTheDisplayUnder({
        {"in a test, with a clean-up function", FixtureSuite("Waiting", "Fixture_WaitForAbort"), {CMD_FIXTURE},
         nullptr, InTheTest, 2, "aborted", EQuiet::None, "Fixture_CleanupReturns2"},
        {"at the verdict, with a clean-up function", FinishingSuite(), {CMD_FIXTURE}, nullptr, AtTheVerdict, 2,
         "passed", EQuiet::None, "Fixture_CleanupReturns2"},
    });
}

} // namespace
