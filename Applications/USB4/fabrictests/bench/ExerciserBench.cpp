// exerciser_bench: the chapter 4 exerciser group (TD 4.027 to 4.036, 4.052 on the DFP and UFP
// set-ups) through benchcmd on the conforming chapter bench. Its wall time at time scale 1000
// splits into the waits the tests prescribe and the rest: the waits run on the one clock, so a
// second run at a much higher scale shrinks only them. The figure is the rest per exerciser run;
// the ratio sets the wall time against its floor, the scaled waits plus every bench access the
// run makes (counted in a verbose run) timed as one bare HAL read.
#include "SuiteRunTiming.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 3;
constexpr const char* kBench = "benches/logical-layer.json";
constexpr const char* kVif = "vifs/usb4-sample.xml";
// The suite's exerciser group alone: the chapter suite without its first group (TD 4.001).
constexpr const char* kOtherGroup = "<x:Group name=\"Logical layer\">";
constexpr const char* kRunLine = "Starting exerciser ...";

std::string ExerciserGroup(const fs::path& programs)
{
    std::string suite = suitetiming::ReadText(programs / "suites/LogicalLayer.daduvuvi");
    const std::size_t start = suite.find(kOtherGroup);
    const std::size_t end = suite.find("</x:Group>", start);
    if (start == std::string::npos || end == std::string::npos)
        throw std::runtime_error("the chapter suite has no group of TD 4.001 to leave out");
    suite.erase(start, end + std::string("</x:Group>").size() - start);
    return suite;
}

} // namespace

int main()
{
    using namespace suitetiming;
    const fs::path programs = fs::read_symlink("/proc/self/exe").parent_path();
    try {
        const SuiteRunRequest request{programs, kBench, ExerciserGroup(programs), kVif, "Passed (22); Failed (0)"};
        const SuiteFigures figures = MeasureSuite(request, kRuns);
        const std::size_t runs = Occurrences(figures.verboseOutput, kRunLine);
        if (runs == 0)
            throw std::runtime_error("the verbose run started no exerciser");
        const double perRun = (figures.wall - figures.waitsReal) / static_cast<double>(runs);
        std::printf("bench: %s, the chapter 4 exerciser group on DFP and UFP set-ups\n", kBench);
        std::printf("runs: %d at time scale %.0f and %.0f (medians); %zu exerciser runs, %zu bench accesses\n", kRuns,
                    kScale, kFastScale, runs, figures.accesses);
        std::printf("wall: %.3f s at %.0f, %.3f s at %.0f\n", figures.wall, kScale, figures.wallFast, kFastScale);
        std::printf("prescribed waits: %.1f s of bench time, %.3f s of wall time at %.0f\n", figures.waitsBench,
                    figures.waitsReal, kScale);
        std::printf("bare HAL read: %.2f us\n", figures.readMicroseconds);
        std::printf("per exerciser run: %.1f ms beyond the waits (target <= 40)\n", perRun * 1000.0);
        std::printf("ratio: %.2f (wall time / floor of %.3f s)\n", figures.wall / figures.floor, figures.floor);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "exerciser_bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
