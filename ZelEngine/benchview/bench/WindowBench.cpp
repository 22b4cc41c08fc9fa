// window_bench: does the window keep pace with the console? Runs each chapter suite on its bench
// through benchcmd, then through benchview offscreen, then through benchview on an X server of
// its own (Xvfb, where drawing costs what it costs on a screen), one after the other, unattended:
// the window is driven by the test driver library, which clicks "Run", answers the dialogs (the
// VIF picker with the row's VIF) and closes the window when the run ends. Prints each wall time,
// start to exit, and each window's ratio to the console, the median of the runs.
// Usage: window_bench [--runs N] [suite ...]   (default: every suite of the table, 1 run)
// A copy of the build's bin/ folder elsewhere measures the programs in it.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "PrivateXServer.h"
#include "SandboxHome.h"
#include "UnattendedProcess.h"

namespace {

namespace fs = std::filesystem;

struct SuiteCase {
    char const* name; // as the window's list shows it
    char const* suite;
    char const* bench;
    char const* vif;
};

// The suites the window was seen to lag behind on, on their conforming benches.
constexpr SuiteCase kCases[] = {
    {"HostInterface", "suites/HostInterface.daduvuvi", "benches/hostinterface-v2.json",
     "vifs/usb4-host-interface-sample.xml"},
    {"LogicalLayer", "suites/LogicalLayer.daduvuvi", "benches/logical-layer.json", "vifs/usb4-sample.xml"},
};

enum class EFrontEnd { Console, Offscreen, Xvfb };
constexpr std::array<char const*, 3> kFrontEndNames{"benchcmd", "benchview offscreen", "benchview on Xvfb"};

constexpr double kTarget = 1.5;
// Switches that would make a run differ from what an operator starts.
constexpr char const* kRemovedVariables[] = {"ZEL_TIME_SCALE", "ZEL_KEEP_BLOCK_FILES", "MP_EXPLICIT",
                                             "BENCHVIEW_SHOT_DIR"};

const fs::path kBin = fs::read_symlink("/proc/self/exe").parent_path();
const fs::path kHome = kBin.parent_path() / "window_bench_home";

void WriteFile(fs::path const& file, std::string const& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// A home of its own on the build's disk: both programs registered, the window's driver installed.
void SetHome()
{
    std::error_code ignored;
    fs::remove_all(kHome, ignored);
    benchtest::PointHomeAt(kHome);
    fs::create_directories(kHome / "Documents");
    fs::path const settings = kHome / ".config" / "Norvane";
    WriteFile(settings / "benchcmd.conf", "[Installed]\nbenchcmd=1\n");
    WriteFile(settings / "benchview.conf", "[General]\nInitFunctionLib=benchview_screenshot_driver\n"
                                           "InitFunctionName=RunSuiteInit\n\n[Installed]\nbenchview=1\n");
}

fs::path Reports(EFrontEnd frontEnd)
{
    return kHome / "Documents" / "Norvane Test Suite" / "Zel Reports" /
           (frontEnd == EFrontEnd::Console ? "benchcmd" : "benchview");
}

std::vector<fs::path> ReportFiles(EFrontEnd frontEnd)
{
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(Reports(frontEnd), error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".html")
            files.push_back(it->path());
    return files;
}

std::string ReadFile(fs::path const& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One run through one front end: its wall time, or nothing when it did not end with status 0 and
// one report.
std::optional<double> RunOnce(SuiteCase const& row, EFrontEnd frontEnd, std::string const& display)
{
    std::string const bench = (kBin / row.bench).string();
    std::vector<std::string> arguments{"./benchcmd", "-app", "benchcmd", "-ts", row.suite, "-vif", row.vif};
    std::vector<std::string> extra{"ZEL_BENCH=" + bench};
    if (frontEnd != EFrontEnd::Console) {
        arguments = {"./benchview", "-app", "benchview"};
        extra.push_back(std::string("BENCHVIEW_RUN_SUITE=") + row.name);
        extra.push_back("BENCHVIEW_RUN_VIF=" + (kBin / row.vif).string());
        extra.push_back("ZEL_NO_POPUP_OTHER_TESTS_TO_RUN=1");
        extra.push_back(frontEnd == EFrontEnd::Xvfb ? "QT_QPA_PLATFORM=xcb" : "QT_QPA_PLATFORM=offscreen");
        if (frontEnd == EFrontEnd::Xvfb)
            extra.push_back("DISPLAY=" + display);
    }
    std::error_code ignored;
    fs::remove_all(Reports(frontEnd), ignored);
    fs::path const output =
        kHome / (std::string(row.name) + "-" + std::to_string(static_cast<int>(frontEnd)) + "-output.txt");
    auto const start = std::chrono::steady_clock::now();
    pid_t const child = benchtest::StartUnattended(arguments.front(), arguments, extra, output);
    if (child < 0) {
        std::fprintf(stderr, "Cannot start %s.\n", arguments.front().c_str());
        return std::nullopt;
    }
    int const status = benchtest::WaitForExit(child);
    double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::vector<fs::path> const reports = ReportFiles(frontEnd);
    if (status != 0 || reports.size() != 1) {
        std::fprintf(stderr, "%s on %s ended with status %d and %zu reports; its output is in %s.\n",
                     kFrontEndNames[static_cast<std::size_t>(frontEnd)], row.name, status, reports.size(),
                     output.c_str());
        return std::nullopt;
    }
    // A run that failed is timed all the same, but said so: its verdicts are not the bench's.
    if (ReadFile(reports.front()).find("RESULT</STRONG>: passed") == std::string::npos)
        std::fprintf(stderr, "%s on %s: the suite did not pass; its report is %s.\n",
                     kFrontEndNames[static_cast<std::size_t>(frontEnd)], row.name, reports.front().c_str());
    return seconds;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Options {
    int runs = 1;
    std::vector<SuiteCase> cases;
};

std::optional<Options> ParseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string_view const argument = argv[i];
        if (argument == "--runs" && i + 1 < argc) {
            options.runs = std::max(1, std::atoi(argv[++i]));
            continue;
        }
        auto const found = std::find_if(std::begin(kCases), std::end(kCases),
                                        [&](SuiteCase const& row) { return argument == row.name; });
        if (found == std::end(kCases)) {
            std::fprintf(stderr, "Unknown suite \"%s\"; the table has:", argv[i]);
            for (SuiteCase const& row : kCases)
                std::fprintf(stderr, " %s", row.name);
            std::fprintf(stderr, "\n");
            return std::nullopt;
        }
        options.cases.push_back(*found);
    }
    if (options.cases.empty())
        options.cases.assign(std::begin(kCases), std::end(kCases));
    return options;
}

} // namespace

int main(int argc, char** argv)
{
    std::optional<Options> const options = ParseOptions(argc, argv);
    if (!options)
        return 2;
    for (char const* name : kRemovedVariables)
        unsetenv(name);
    SetHome();
    // Suites, benches and the libraries they name are found in the working folder.
    fs::current_path(kBin);
    benchtest::PrivateXServer const server(kHome / "xvfb-output.txt");
    if (server.Display().empty())
        std::fprintf(stderr, "No X server (Xvfb) could be started: the window is measured offscreen only.\n");
    std::vector<EFrontEnd> frontEnds{EFrontEnd::Console, EFrontEnd::Offscreen};
    if (!server.Display().empty())
        frontEnds.push_back(EFrontEnd::Xvfb);

    double worst = 0;
    for (SuiteCase const& row : options->cases) {
        std::vector<std::vector<double>> times(frontEnds.size());
        // One after the other on the same bench, run by run, so a change of load touches all alike.
        for (int run = 0; run < options->runs; ++run)
            for (std::size_t i = 0; i < frontEnds.size(); ++i) {
                std::optional<double> const seconds = RunOnce(row, frontEnds[i], server.Display());
                if (!seconds)
                    return 1;
                times[i].push_back(*seconds);
            }
        double const console = Median(times[0]);
        std::printf("%s: %s %.2f s", row.name, kFrontEndNames[0], console);
        for (std::size_t i = 1; i < frontEnds.size(); ++i) {
            double const window = Median(times[i]);
            std::printf("; %s %.2f s, ratio %.2f", kFrontEndNames[static_cast<std::size_t>(frontEnds[i])], window,
                        window / console);
            worst = std::max(worst, window / console);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    std::error_code ignored;
    fs::remove_all(kHome, ignored);
    std::printf("highest ratio: %.2f (target <= %.1f)\n", worst, kTarget);
    return 0;
}
