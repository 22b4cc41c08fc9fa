// Runs a generated suite of 10,000 counted no-op test functions through the engine with full
// logging and the report, times a GoogleTest binary of 10,000 empty tests writing its XML
// report (the median of a few runs), and prints both times and their ratio.

#include <QCoreApplication>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "AppStateHarness.h"
#include "planreader/CallTree.h"
#include "conformkit/log/Logger.h"
#include "groundwork/QtSignaler.h"
#include "SandboxHome.h"
#include "conformkit/log/TestSuiteLog.h"
#include "planreader/TestSuiteNode.h"
#include "planreader/TestSuiteState.h"
#include "conformkit/input/UserInputCmdLine.h"
#include "conformkit/xml/XmlPlatform.h"

namespace
{

constexpr int kTests = 10000;

// Each GoogleTest run is a fresh process, like the engine's one run; the median of a few keeps
// one lucky or unlucky start from deciding the ratio.
constexpr int kGoogleTestRuns = 5;

// The console prompt object with nobody at the terminal: the result prompt is not answered.
class SilentInput : public CUserInputCmdLine
{
public:
    explicit SilentInput(CCommandLineMgr& manager) : CUserInputCmdLine(manager, nullptr) {}
};

std::filesystem::path WriteSuite(const std::filesystem::path& folder)
{
    const std::filesystem::path file = folder / "TenThousand.daduvuvi";
    std::ofstream out(file);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<x:TestSuite xmlns:x=\"http://www.norvane.com/DadUvuvIuiteSchema.xsd\" library=\"planfixture\" "
           "name=\"Ten thousand\">\n<x:InitGroup><x:Function name=\"Fixture_Noop\"/></x:InitGroup>\n<x:Group>\n";
    for (int i = 0; i < kTests; ++i)
        out << "<x:Function name=\"Fixture_Noop\" type=\"PassFailTest\" label=\"Test " << i << "\"/>\n";
    out << "</x:Group>\n<x:ExitGroup><x:Function name=\"Fixture_Noop\"/></x:ExitGroup>\n</x:TestSuite>\n";
    return file;
}

double Seconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

double RunEngine(const std::filesystem::path& suite)
{
    conformtest::AppStateHarness app;
    InitializeXmlPlatform();
    CAppState::m_XmlInitialized = true;
    CAppState::InstallSignaler(std::make_unique<CQtSignaler>());
    CAppState::UserInput(std::make_unique<SilentInput>(app.commandLineMgr).release());
    CAppState::ZelLogVerbosityLevel(Diagnostic);

    const auto start = std::chrono::steady_clock::now();
    TestSuiteState state(QString::fromStdString(suite.string()), eTestSuiteIncluded);
    state.Initialize();
    if (!state.m_Valid) {
        std::fprintf(stderr, "The generated suite did not validate.\n");
        return -1;
    }
    auto log = std::make_unique<CTestSuiteLog>("Ten thousand", "Bench", "", state.HasTestFunction());
    CAppState::TestSuiteLog(log.get());
    CAppState::Log()->InitTestSuite();
    log->SuiteStartTime();
    CTestSuiteNode root(state.Document()->GetRootElement());
    state.TestSuiteNode(&root);
    {
        CCallTree driver(&state);
        std::thread run([&driver] { driver.CallTree(); });
        run.join();
    }
    log->SuiteStopTime();
    log->CreateReportFile();
    const double seconds = Seconds(std::chrono::steady_clock::now() - start);
    std::printf("Engine: %d tests, %u counted by the report, %.3f s\n", kTests, log->TestCount(), seconds);
    CAppState::TestSuiteLog(nullptr);
    return seconds;
}

double RunGoogleTest(const std::filesystem::path& folder)
{
    const QString program = QCoreApplication::applicationDirPath() + "/planreader_bench_gtest";
    const QString output = QString::fromStdString("--gtest_output=xml:" + (folder / "gtest.xml").string());
    const auto start = std::chrono::steady_clock::now();
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, {output});
    process.waitForFinished(-1);
    const double seconds = Seconds(std::chrono::steady_clock::now() - start);
    std::printf("GoogleTest: %d empty tests with the XML report, %.3f s (exit %d)\n", kTests, seconds,
                process.exitCode());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 ? seconds : -1;
}

double MedianGoogleTest(const std::filesystem::path& folder)
{
    std::vector<double> times;
    for (int run = 0; run < kGoogleTestRuns; ++run)
        times.push_back(RunGoogleTest(folder));
    std::sort(times.begin(), times.end());
    if (times.front() <= 0)
        return -1;
    const double median = times[times.size() / 2];
    std::printf("GoogleTest median of %d runs: %.3f s\n", kGoogleTestRuns, median);
    return median;
}

} // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path& sandbox = benchtest::SandboxHome();
    QCoreApplication application(argc, argv);
    // The fixture library and the schema sit beside this program.
    std::filesystem::current_path(QCoreApplication::applicationDirPath().toStdString());
    const std::filesystem::path suite = WriteSuite(sandbox);
    const double engine = RunEngine(suite);
    const double gtest = MedianGoogleTest(sandbox);
    if (engine < 0 || gtest <= 0)
        return 1;
    std::printf("Ratio engine / GoogleTest: %.2f (target: at most 3)\n", engine / gtest);
    return 0;
}
