// exerciser_bench: the chapter 4 exerciser group (TD 4.027 to 4.042, 4.052 on the DFP and UFP
// set-ups, TD 4.043 on the DFP set-up, where it fails on every product) through benchcmd on the
// conforming chapter bench. Its wall time at time scale 1000
// splits into the waits the tests prescribe and the rest: the waits run on the one clock, so a
// second run at a much higher scale shrinks only them. The figure is the rest per exerciser run;
// the ratio sets the wall time against its floor, the scaled waits plus every bench access the
// run makes (counted in a verbose run) timed as one bare HAL read.
#include "SuiteTiming.h"

#include "SandboxHome.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr double kScale = 1000.0;
constexpr double kFastScale = 1000000.0;
constexpr int kRuns = 3;
constexpr const char* kBench = "benches/logical-layer.json";
// The suite's exerciser group alone: the chapter suite without its other groups.
const std::vector<const char*> kOtherGroups = {"<x:Group name=\"Logical layer\">",
                                               "<x:Group name=\"Sideband and lane initialisation",
                                               "<x:Group name=\"Sideband command time-out",
                                               "<x:Group name=\"Lanes and disconnect of the host's port",
                                               "<x:Group name=\"Lanes of the device's upstream port",
                                               "<x:Group name=\"Low-power states with the exerciser"};
constexpr const char* kRunLine = "Starting exerciser ...";

} // namespace

int main()
{
    const fs::path programs = fs::read_symlink("/proc/self/exe").parent_path();
    try {
        const SuiteTiming timing{kBench, "vifs/usb4-sample.xml",
                                 SuiteWithoutGroups(programs, "suites/LogicalLayer.daduvuvi", kOtherGroups),
                                 "Passed (34); Failed (1)"};
        std::vector<double> normal, fast;
        for (int i = 0; i < kRuns; ++i) {
            normal.push_back(RunSuiteOnce(programs, timing, kScale, false).seconds);
            fast.push_back(RunSuiteOnce(programs, timing, kFastScale, false).seconds);
            if (normal.back() < 0 || fast.back() < 0)
                throw std::runtime_error("the exerciser group did not pass on " + std::string(kBench));
        }
        const SuiteRun counted = RunSuiteOnce(programs, timing, kFastScale, true);
        const std::size_t runs = Occurrences(counted.output, kRunLine);
        const std::size_t accesses = BenchAccesses(counted.output);
        if (counted.seconds < 0 || runs == 0)
            throw std::runtime_error("the verbose run did not pass");

        benchtest::SandboxHome();
        const double read = BareHalReadMicroseconds(programs, kBench);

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
