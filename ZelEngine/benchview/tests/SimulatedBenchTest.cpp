// The real window started on a simulated bench says so on the terminal before anything else: a
// simulated verdict must never pass for a real one. It lists the chapter suites of its working
// folder and runs one on the bench as the console does, to a report.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <QProcess>
#include <QProcessEnvironment>

#include "SandboxHome.h"
#include "ShellSignals.h"
#include "WindowFixture.h"

using namespace bvtest;

namespace {

TEST(SimulatedBenchLine, TheWindowNamesTheBenchAtStartUp)
{
    EnsureApplication();
    const QString bench = QStringLiteral(BENCH_BIN_DIR "/benches/xhci-device-framework.json");
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("ZEL_BENCH"), bench);
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(QStringLiteral(BENCH_BIN_DIR));
    benchtest::GiveAShellsSignals(program);
    program.start(QStringLiteral(BENCHVIEW_EXE), {QStringLiteral("-app"), QString::fromLatin1(kAppName)});
    QString output;
    const QString line = QStringLiteral("Simulated bench: ") + bench;
    while (!output.contains(line) && program.waitForReadyRead(60000))
        output += QString::fromUtf8(program.readAllStandardOutput());
    program.kill();
    program.waitForFinished();
    EXPECT_TRUE(output.contains(line)) << output.toStdString() << program.readAllStandardError().toStdString();
}

// A bench file the window cannot use is said on standard error too, as the console says it: the
// dialog may never be seen.
TEST(SimulatedBenchLine, ABadBenchFileIsSaidOnStandardError)
{
    EnsureApplication();
    std::filesystem::path const bench = benchtest::SandboxHome() / "broken-bench.json";
    std::ofstream(bench) << "{\n  \"host\": ,\n}\n";
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("ZEL_BENCH"), QString::fromStdString(bench.string()));
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(QStringLiteral(BENCH_BIN_DIR));
    program.setReadChannel(QProcess::StandardError);
    benchtest::GiveAShellsSignals(program);
    program.start(QStringLiteral(BENCHVIEW_EXE), {QStringLiteral("-app"), QString::fromLatin1(kAppName)});
    QString errors;
    QString const said = QString::fromStdString(bench.string()) + QStringLiteral(": not valid JSON at line 2, column 11");
    // The error dialog waits for a person: the test reads what came before it and ends the program.
    while (!errors.contains(said) && program.waitForReadyRead(60000))
        errors += QString::fromUtf8(program.readAllStandardError());
    program.kill();
    program.waitForFinished();
    EXPECT_TRUE(errors.contains(said)) << errors.toStdString();
}

// The DP chapter's suite on its conforming bench: every test passes (no prompt waits for a person,
// the bench's operator answers them).
TEST(SimulatedBenchLine, TheWindowRunsAChapterSuiteOnTheBenchToAReport)
{
    EnsureApplication();
    SetSetting("InitFunctionLib", "benchview_screenshot_driver");
    SetSetting("InitFunctionName", "RunSuiteInit");
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("ZEL_BENCH"), QStringLiteral(BENCH_BIN_DIR "/benches/dp-tunnelling.json"));
    environment.insert(QStringLiteral("BENCHVIEW_RUN_SUITE"), QStringLiteral("DPTunneling"));
    environment.insert(QStringLiteral("ZEL_NO_POPUP_OTHER_TESTS_TO_RUN"), QStringLiteral("1"));
    environment.remove(QStringLiteral("ZEL_TIME_SCALE"));
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(QStringLiteral(BENCH_BIN_DIR));
    program.setProcessChannelMode(QProcess::MergedChannels);
    benchtest::GiveAShellsSignals(program);
    program.start(QStringLiteral(BENCHVIEW_EXE), {QStringLiteral("-app"), QString::fromLatin1(kAppName)});
    bool const ended = program.waitForFinished(300000);
    RemoveSetting("InitFunctionLib");
    RemoveSetting("InitFunctionName");
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
    std::string const output = program.readAll().toStdString();
    ASSERT_TRUE(ended) << output;
    EXPECT_EQ(program.exitCode(), 0) << "4: the list lacks the suite\n" << output;

    std::filesystem::path const reports =
        benchtest::SandboxHome() / "Documents" / "Norvane Test Suite" / "Zel Reports" / kAppName;
    std::string report;
    if (std::filesystem::exists(reports))
        for (auto const& entry : std::filesystem::recursive_directory_iterator(reports))
            if (entry.path().extension() == ".html" && entry.path().filename().string().find("DPTunneling") != std::string::npos) {
                std::ifstream in(entry.path());
                report.assign(std::istreambuf_iterator<char>(in), {});
            }
    ASSERT_FALSE(report.empty()) << "no report of the DP suite below " << reports << "\n" << output;
    EXPECT_NE(report.find("Simulated bench: "), std::string::npos);
    EXPECT_NE(report.find("RESULT</STRONG>: passed"), std::string::npos);
    EXPECT_NE(report.find("<DIV class='test-pass'>"), std::string::npos);
    EXPECT_EQ(report.find("<DIV class='test-fail'>"), std::string::npos) << "a DP test failed on the conforming bench";
}

} // namespace
