#include "SuiteTiming.h"

#include "ReadTiming.h"

#include "CapturedAppState.h"
#include "SandboxHome.h"
#include "benchsim/Bench.h"
#include "benchsim/file/BenchFile.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALInit.h"
#include "fabricsvc/helper/USB4Helper.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

constexpr int kReads = 20000;
constexpr const char* kHostRouter = "0 0 0 0 0 0 0";
constexpr const char* kAccessLines[] = {"[Read from:", "[Write to:"};
constexpr const char* kReportSaved = "Report saved to: ";

std::string ReadText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A home of its own with benchcmd registered, and the run's suite written into it.
struct RunHome
{
    RunHome(const fs::path& programs, const SuiteTiming& timing, bool verbose)
    {
        std::string pattern = (fs::temp_directory_path() / "suite-timing-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a home for benchcmd");
        root = pattern;
        for (const char* folder : {"Documents", ".local/share", ".cache", "etc-xdg", ".config/Norvane"})
            fs::create_directories(root / folder);
        std::ofstream(root / ".config/Norvane/benchcmd.conf")
            << "[General]\n" << (verbose ? "ZelLogVerbosity=4\n" : "") << "\n[Installed]\nbenchcmd=1\n";
        suitePath = root / "TimedSuite.daduvuvi";
        std::ofstream(suitePath) << timing.suiteText;
        if (timing.vendorList != nullptr) {
            const fs::path lists = root / "Documents/Norvane Test Suite/Downloaded Norvane Vendor File";
            fs::create_directories(lists);
            fs::copy_file(programs / timing.vendorList, lists / "norvane.json");
        }
    }
    ~RunHome() { fs::remove_all(root); }

    fs::path root;
    fs::path suitePath;
};

} // namespace

SuiteRun RunSuiteOnce(const fs::path& programs, const SuiteTiming& timing, double scale, bool verbose)
{
    const RunHome home(programs, timing, verbose);
    const fs::path output = home.root / "output.txt";
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) {
        SuiteRun failed;
        failed.differences.push_back(std::string("cannot start benchcmd: ") + std::strerror(errno));
        return failed;
    }
    if (child == 0) {
        const std::string root = home.root.string();
        if (chdir(programs.c_str()) != 0)
            _exit(127);
        for (const char* name : {"MP_EXPLICIT", "XDG_RUNTIME_DIR", "XDG_STATE_HOME", "XDG_DATA_DIRS"})
            unsetenv(name);
        setenv("HOME", root.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/.config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/.local/share").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root + "/.cache").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (root + "/etc-xdg").c_str(), 1);
        setenv("ZEL_BENCH", timing.bench, 1);
        setenv("ZEL_TIME_SCALE", std::to_string(static_cast<long>(scale)).c_str(), 1);
        const int null = open("/dev/null", O_RDONLY);
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(null, 0);
        dup2(out, 1);
        dup2(out, 2);
        if (timing.vif != nullptr)
            execl("./benchcmd", "benchcmd", "-app", "benchcmd", "-ts", home.suitePath.c_str(), "-vif", timing.vif,
                  static_cast<char*>(nullptr));
        else
            execl("./benchcmd", "benchcmd", "-app", "benchcmd", "-ts", home.suitePath.c_str(),
                  static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    SuiteRun run;
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.output = ReadText(output);
    // The report is in the run's home, which goes with it.
    if (const std::size_t at = run.output.rfind(kReportSaved); at != std::string::npos) {
        const std::size_t from = at + std::strlen(kReportSaved);
        run.report = ReadText(run.output.substr(from, run.output.find_first_of("\r\n", from) - from));
    }
    // A crash or a kill is named as such, whatever the check then finds.
    if (WIFSIGNALED(status))
        run.differences.push_back("benchcmd was ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
                                  strsignal(WTERMSIG(status)) + ")");
    if (timing.check) {
        const std::vector<std::string> found = timing.check(run);
        run.differences.insert(run.differences.end(), found.begin(), found.end());
    } else if (WIFEXITED(status) && run.exitStatus != 0) {
        run.differences.push_back("benchcmd exited with " + std::to_string(run.exitStatus));
    } else if (WIFEXITED(status) && run.output.find(timing.passedLine) == std::string::npos) {
        run.differences.push_back("the console does not show \"" + timing.passedLine + "\"");
    }
    if (run.differences.empty())
        run.seconds = seconds;
    return run;
}

std::string NotPassed(const SuiteRun& run)
{
    std::string text;
    for (const std::string& difference : run.differences)
        text += (text.empty() ? "" : "; ") + difference;
    return text;
}

std::string SuiteFile(const fs::path& programs, const char* suite)
{
    return ReadText(programs / suite);
}

std::string SuiteWithoutGroups(const fs::path& programs, const char* suite, const std::vector<const char*>& groupStarts)
{
    std::string text = ReadText(programs / suite);
    for (const char* groupStart : groupStarts) {
        const std::size_t start = text.find(groupStart);
        const std::size_t end = text.find("</x:Group>", start);
        if (start == std::string::npos || end == std::string::npos)
            throw std::runtime_error(std::string(suite) + " has no group " + groupStart + " to leave out");
        text.erase(start, end + std::string("</x:Group>").size() - start);
    }
    return text;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::size_t Occurrences(const std::string& text, const std::string& what)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

std::size_t BenchAccesses(const std::string& verboseOutput)
{
    std::size_t accesses = 0;
    for (const char* line : kAccessLines)
        accesses += Occurrences(verboseOutput, line);
    return accesses;
}

namespace {

struct BareRead
{
    double microseconds = 0;
    bool stepped = false; // the bench file asks for the stepped clock
};

// One bare HAL read of the host router's space on the bench.
BareRead BareHalRead(const fs::path& programs, const char* bench)
{
    benchtest::CapturedAppState state("SuiteTiming");
    const ScopedBench installed = BenchFile::Read((programs / bench).string()).install();
    InitUsb4Helper(nullptr, RUNNING_TEST_SUITE_INIT);
    if (HALInit(0) != TEST_STATUS_PASS)
        throw std::runtime_error(std::string("HALInit failed on ") + bench);
    const ReadFigures figures = TimeReads(kReads, [](int i) {
        unsigned int value = 0;
        HALReadDwordFromUSB4ConfigurationSpace(kHostRouter, 0, "DEVICE", static_cast<unsigned short>(i % 8), &value,
                                               PASSIVE_PROCESS, EXERCISER_NO_DELAY);
    });
    HALRelease();
    return {figures.medianMicroseconds, installed->stepped()};
}

// The run at `scale`; throws when it did not pass.
SuiteRun PassingRun(const fs::path& programs, const SuiteTiming& timing, double scale, bool verbose)
{
    SuiteRun run = RunSuiteOnce(programs, timing, scale, verbose);
    if (run.seconds < 0)
        throw std::runtime_error(std::string("the suite did not pass on ") + timing.bench + " at time scale " +
                                 std::to_string(static_cast<long>(scale)) + ": " + NotPassed(run));
    return run;
}

} // namespace

SuiteFigures MeasureSuite(const fs::path& programs, const SuiteTiming& timing, int runs)
{
    benchtest::SandboxHome();
    const BareRead read = BareHalRead(programs, timing.bench);
    std::vector<double> normal, fast, cpu;
    for (int i = 0; i < runs; ++i) {
        const SuiteRun run = PassingRun(programs, timing, kSuiteScale, false);
        normal.push_back(run.seconds);
        cpu.push_back(run.cpuSeconds);
        // The stepped clock wins over both scales: a run at the second would time the same run again.
        if (!read.stepped)
            fast.push_back(PassingRun(programs, timing, kSuiteFastScale, false).seconds);
    }
    const SuiteRun counted = PassingRun(programs, timing, read.stepped ? kSuiteScale : kSuiteFastScale, true);
    SuiteFigures figures;
    figures.stepped = read.stepped;
    figures.accesses = BenchAccesses(counted.output);
    figures.verboseOutput = counted.output;
    figures.readMicroseconds = read.microseconds;
    figures.wall = Median(normal);
    figures.wallFast = read.stepped ? figures.wall : Median(fast);
    figures.cpu = Median(cpu);
    // wall = rest + waits / scale, at both scales.
    if (!read.stepped)
        figures.waitsBench =
            std::max(0.0, (figures.wall - figures.wallFast) / (1.0 / kSuiteScale - 1.0 / kSuiteFastScale));
    figures.waitsReal = figures.waitsBench / kSuiteScale;
    figures.floor = figures.waitsReal + static_cast<double>(figures.accesses) * figures.readMicroseconds / 1e6;
    return figures;
}

void PrintSuiteFigures(const char* bench, const char* suite, int runs, const SuiteFigures& figures,
                       double targetSeconds, const std::string& ownLine)
{
    std::printf("bench: %s, %s\n", bench, suite);
    if (figures.stepped) {
        std::printf("runs: %d on the stepped clock the bench asks for (medians); %zu bench accesses\n", runs,
                    figures.accesses);
        std::printf("wall: %.3f s (processor %.3f s)\n", figures.wall, figures.cpu);
        std::printf("prescribed waits: no wall time (the stepped clock passes them at once)\n");
    } else {
        std::printf("runs: %d at time scale %.0f and %.0f (medians); %zu bench accesses\n", runs, kSuiteScale,
                    kSuiteFastScale, figures.accesses);
        std::printf("wall: %.3f s at %.0f (processor %.3f s), %.3f s at %.0f\n", figures.wall, kSuiteScale,
                    figures.cpu, figures.wallFast, kSuiteFastScale);
        std::printf("prescribed waits: %.1f s of bench time, %.3f s of wall time at %.0f\n", figures.waitsBench,
                    figures.waitsReal, kSuiteScale);
    }
    std::printf("bare HAL read: %.2f us\n", figures.readMicroseconds);
    std::printf("beyond the waits: %.3f s (target <= %g)\n", figures.wall - figures.waitsReal, targetSeconds);
    if (!ownLine.empty())
        std::printf("%s\n", ownLine.c_str());
    std::printf("ratio: %.2f (wall time / floor of %.3f s)\n", figures.wall / figures.floor, figures.floor);
}
