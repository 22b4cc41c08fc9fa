// exerciser_bench: the chapter 4 exerciser group (TD 4.027 to 4.036, 4.052 on the DFP and UFP
// set-ups) through benchcmd on the conforming chapter bench. Its wall time at time scale 1000
// splits into the waits the tests prescribe and the rest: the waits run on the one clock, so a
// second run at a much higher scale shrinks only them. The figure is the rest per exerciser run;
// the ratio sets the wall time against its floor, the scaled waits plus every bench access the
// run makes (counted in a verbose run) timed as one bare HAL read.
#include "ReadTiming.h"

#include "CapturedAppState.h"
#include "SandboxHome.h"
#include "benchsim/Bench.h"
#include "benchsim/file/BenchFile.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALInit.h"
#include "fabricsvc/helper/USB4Helper.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr double kScale = 1000.0;
constexpr double kFastScale = 1000000.0;
constexpr int kRuns = 3;
constexpr int kReads = 20000;
constexpr const char* kBench = "benches/logical-layer.json";
constexpr const char* kVif = "vifs/usb4-sample.xml";
constexpr const char* kHostRouter = "0 0 0 0 0 0 0";
// The suite's exerciser group alone: the chapter suite without its first group (TD 4.001).
constexpr const char* kOtherGroup = "<x:Group name=\"Logical layer\">";
constexpr const char* kRunLine = "Starting exerciser ...";
constexpr const char* kAccessLines[] = {"[Read from:", "[Write to:"};

struct Run
{
    double seconds = -1;
    std::string output;
};

std::string ReadText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::size_t Occurrences(const std::string& text, const std::string& what)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

// A home of its own with benchcmd registered, and the group's suite written into it.
struct RunHome
{
    explicit RunHome(const fs::path& programs, bool verbose)
    {
        std::string pattern = (fs::temp_directory_path() / "exerciser-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a home for benchcmd");
        root = pattern;
        for (const char* folder : {"Documents", ".local/share", ".cache", "etc-xdg", ".config/Norvane"})
            fs::create_directories(root / folder);
        std::ofstream(root / ".config/Norvane/benchcmd.conf")
            << "[General]\n" << (verbose ? "ZelLogVerbosity=4\n" : "") << "\n[Installed]\nbenchcmd=1\n";
        std::string suite = ReadText(programs / "suites/LogicalLayer.daduvuvi");
        const std::size_t start = suite.find(kOtherGroup);
        const std::size_t end = suite.find("</x:Group>", start);
        if (start == std::string::npos || end == std::string::npos)
            throw std::runtime_error("the chapter suite has no group of TD 4.001 to leave out");
        suite.erase(start, end + std::string("</x:Group>").size() - start);
        suitePath = root / "ExerciserGroup.daduvuvi";
        std::ofstream(suitePath) << suite;
    }
    ~RunHome() { fs::remove_all(root); }

    fs::path root;
    fs::path suitePath;
};

Run RunOnce(const fs::path& programs, double scale, bool verbose)
{
    const RunHome home(programs, verbose);
    const fs::path output = home.root / "output.txt";
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0)
        return {};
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
        setenv("ZEL_BENCH", kBench, 1);
        setenv("ZEL_TIME_SCALE", std::to_string(static_cast<long>(scale)).c_str(), 1);
        const int null = open("/dev/null", O_RDONLY);
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(null, 0);
        dup2(out, 1);
        dup2(out, 2);
        execl("./benchcmd", "benchcmd", "-app", "benchcmd", "-ts", home.suitePath.c_str(), "-vif", kVif,
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    Run run;
    run.output = ReadText(output);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && run.output.find("Passed (22); Failed (0)") != std::string::npos)
        run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One bare HAL read of the host router's space on the chapter bench, in microseconds.
double BareHalReadMicroseconds(const fs::path& programs)
{
    benchtest::CapturedAppState state("ExerciserBench");
    const ScopedBench bench = BenchFile::Read((programs / kBench).string()).install();
    InitUsb4Helper(nullptr, RUNNING_TEST_SUITE_INIT);
    if (HALInit(0) != TEST_STATUS_PASS)
        throw std::runtime_error("HALInit failed on the chapter bench");
    const ReadFigures figures = TimeReads(kReads, [](int i) {
        unsigned int value = 0;
        HALReadDwordFromUSB4ConfigurationSpace(kHostRouter, 0, "DEVICE", static_cast<unsigned short>(i % 8), &value,
                                               PASSIVE_PROCESS, EXERCISER_NO_DELAY);
    });
    HALRelease();
    return figures.medianMicroseconds;
}

} // namespace

int main()
{
    const fs::path programs = fs::read_symlink("/proc/self/exe").parent_path();
    try {
        std::vector<double> normal, fast;
        for (int i = 0; i < kRuns; ++i) {
            normal.push_back(RunOnce(programs, kScale, false).seconds);
            fast.push_back(RunOnce(programs, kFastScale, false).seconds);
            if (normal.back() < 0 || fast.back() < 0)
                throw std::runtime_error("the exerciser group did not pass on " + std::string(kBench));
        }
        const Run counted = RunOnce(programs, kFastScale, true);
        const std::size_t runs = Occurrences(counted.output, kRunLine);
        std::size_t accesses = 0;
        for (const char* line : kAccessLines)
            accesses += Occurrences(counted.output, line);
        if (counted.seconds < 0 || runs == 0)
            throw std::runtime_error("the verbose run did not pass");

        benchtest::SandboxHome();
        const double read = BareHalReadMicroseconds(programs);

        const double wall = Median(normal);
        const double wallFast = Median(fast);
        // wall = rest + waits / scale, at both scales.
        const double waitsBench = std::max(0.0, (wall - wallFast) / (1.0 / kScale - 1.0 / kFastScale));
        const double waitsReal = waitsBench / kScale;
        const double perRun = (wall - waitsReal) / static_cast<double>(runs);
        const double floor = waitsReal + static_cast<double>(accesses) * read / 1e6;
        std::printf("bench: %s, the chapter 4 exerciser group on DFP and UFP set-ups\n", kBench);
        std::printf("runs: %d at time scale %.0f and %.0f (medians); %zu exerciser runs, %zu bench accesses\n", kRuns,
                    kScale, kFastScale, runs, accesses);
        std::printf("wall: %.3f s at %.0f, %.3f s at %.0f\n", wall, kScale, wallFast, kFastScale);
        std::printf("prescribed waits: %.1f s of bench time, %.3f s of wall time at %.0f\n", waitsBench, waitsReal,
                    kScale);
        std::printf("bare HAL read: %.2f us\n", read);
        std::printf("per exerciser run: %.1f ms beyond the waits (target <= 40)\n", perRun * 1000.0);
        std::printf("ratio: %.2f (wall time / floor of %.3f s)\n", wall / floor, floor);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "exerciser_bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
