// Logs N lines through the logger into per-test blocks and writes the report, then writes the
// same bytes with plain buffered file writes, and prints both times and their ratio.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QSettings>

#include "conformkit/state/AppState.h"
#include "conformkit/startup/CommandLine.h"
#include "conformkit/startup/CoreApplication.h"
#include "conformkit/log/LoggerConsole.h"
#include "conformkit/log/TestSuiteLog.h"
#include "conformkit/log/TextOutputter.h"
#include "conformkit/input/UIUpdate.h"

namespace fs = std::filesystem;
using BenchClock = std::chrono::steady_clock;

namespace {

constexpr int kLines = 100000;
constexpr int kLinesPerTest = 1000;
constexpr char const* kAppName = "LogBench";

// The front end's part: take the buffered entries and drop them.
class DiscardingOutputter : public TextOutputter
{
public:
    void InitPalettes() override {}
    void WriteBufferedText(bool) override
    {
        COutputBuffer::DataTable* list = OutputBuffer()->GetText();
        COutputBuffer::DeleteDataTable(list);
    }
    bool CanShowOutput() override { return true; }
};

// Keeps the run away from the real home: settings and reports land in a fresh folder.
fs::path MakeScratchHome()
{
    std::string pattern = (fs::temp_directory_path() / "logbench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a scratch folder");
    fs::path home(pattern);
    fs::create_directories(home / "Documents");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (home / "etc-xdg").c_str(), 1);
    return home;
}

std::string Slurp(fs::path const& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

double Seconds(BenchClock::duration length) { return std::chrono::duration<double>(length).count(); }

} // namespace

int main()
{
    fs::path home = MakeScratchHome();
    QCoreApplication::setOrganizationName("Norvane");
    {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Norvane", kAppName);
        settings.setValue(QString("Installed/") + kAppName, 1);
    }
    CCommandLineParserImpl parserImpl;
    parserImpl.m_Parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parserImpl.m_Parser.addOption(QCommandLineOption("app", "application", "app"));
    parserImpl.m_Parser.addOption(QCommandLineOption("title", "title", "title"));
    parserImpl.m_Parser.parse({"logbench", "-app", kAppName});
    CCmdLineApplicationImpl impl;
    CCmdLineApplication application(impl);
    DiscardingOutputter outputter;
    CCommandLineMgr commandLineMgr;
    CCommandLineParser parser(parserImpl);
    // The state owns the logger from here on, as it does for the front ends.
    auto consoleLogger = std::make_unique<ZelLoggerConsole>(commandLineMgr, nullptr);
    CAppState::MakeCurrent(std::make_unique<CAppState>(application, parser, &outputter, consoleLogger.release(), nullptr));

    // The logger's way: one test per block, every line through the write family.
    auto start = BenchClock::now();
    CTestSuiteLog suite("Bench Suite", kAppName, "", true);
    CAppState::TestSuiteLog(&suite);
    suite.SetSuiteName("Bench Suite");
    suite.SuiteStartTime();
    ZelLogger& logger = *CAppState::Log();
    logger.InitTestSuite();
    for (int test = 0; test < kLines / kLinesPerTest; ++test) {
        std::string name = "Test " + std::to_string(test);
        suite.AddTestLog(name.c_str(), true, false);
        logger.BeginFunction();
        CAppState::CurrentTestLog()->StartTime(std::chrono::system_clock::now());
        logger.StartTest(name);
        for (int line = 0; line < kLinesPerTest; ++line)
            logger.Info("Register 0x%08X of adapter %d reads 0x%016llX <ok>", line * 4u, test,
                        static_cast<unsigned long long>(line) * 0x9E3779B97F4A7C15ull);
        logger.StopTest(logger.TestStatus());
        CAppState::CurrentTestLog()->m_FunctionReturned = true;
        logger.EndFunction();
        FlushOutput(false);
    }
    suite.SuiteStopTime();
    logger.DumpSummaryCounts();
    auto loggingOnly = BenchClock::now() - start;
    suite.CreateReportFile();
    auto logged = BenchClock::now() - start;

    // The same bytes, kept aside (not timed) for the plain writer.
    std::vector<std::string> blocks;
    for (auto const& log : suite.TestLogs())
        blocks.push_back(Slurp(log.TestFileName().to_path()));
    std::string report = Slurp(suite.GetAbsoluteFileName().to_path());

    start = BenchClock::now();
    suite.AttemptDeleteTempFiles();
    logged += BenchClock::now() - start;

    // Plain buffered writes of the block files and the report, line by line.
    fs::path plainFolder = home / "plain";
    fs::create_directories(plainFolder);
    start = BenchClock::now();
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        std::ofstream out(plainFolder / ("Block." + std::to_string(i + 1) + ".html"));
        std::istringstream lines(blocks[i]);
        for (std::string line; std::getline(lines, line);)
            out << line << '\n';
    }
    {
        std::ofstream out(plainFolder / "report.html");
        std::istringstream lines(report);
        for (std::string line; std::getline(lines, line);)
            out << line << '\n';
    }
    auto plain = BenchClock::now() - start;

    CAppState::TestSuiteLog(nullptr);
    CAppState::CleanupAppState();
    std::error_code ignored;
    fs::remove_all(home, ignored);

    std::printf("lines: %d in %d tests\n", kLines, kLines / kLinesPerTest);
    std::printf("logger and report: %.3f s (logging %.3f s)\n", Seconds(logged), Seconds(loggingOnly));
    std::printf("plain buffered writes: %.3f s\n", Seconds(plain));
    std::printf("ratio: %.2f (target <= 3)\n", Seconds(logged) / Seconds(plain));
    return 0;
}
