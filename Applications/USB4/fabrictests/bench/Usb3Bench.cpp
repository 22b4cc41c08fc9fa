// usb3_bench: the USB3 tunnelling suite's analyzer tests (TD 9.001 to 9.020 without the exerciser
// group) through benchcmd on the conforming set-up 0 bench. Its wall time at time scale 1000 splits
// into the waits the tests prescribe and the rest: the waits run on the one clock, so a second run
// at a much higher scale shrinks only them (the bench asks for the stepped clock, which wins over
// both scales: its waits take no wall time, and the rest is the whole). The figure is the rest
// (target <= 2 s); the ratio sets
// the wall time against its floor, the scaled waits plus every bench access the run makes (counted
// in a verbose run) timed as one bare HAL read.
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
constexpr const char* kBench = "benches/usb3-host.json";
constexpr const char* kExerciserGroup = "<x:Group name=\"USB3 tunnelling with the exerciser as link partner\">";
constexpr double kTargetSeconds = 2.0;

} // namespace

int main()
{
    const fs::path programs = fs::read_symlink("/proc/self/exe").parent_path();
    try {
        const SuiteTiming timing{kBench, "vifs/usb4-usb3-sample.xml",
                                 SuiteWithoutGroups(programs, "suites/USB3Tunneling.daduvuvi", {kExerciserGroup}),
                                 "Passed (9); Failed (0)"};
        std::vector<double> normal, fast;
        for (int i = 0; i < kRuns; ++i) {
            normal.push_back(RunSuiteOnce(programs, timing, kScale, false).seconds);
            fast.push_back(RunSuiteOnce(programs, timing, kFastScale, false).seconds);
            if (normal.back() < 0 || fast.back() < 0)
                throw std::runtime_error("the analyzer tests did not pass on " + std::string(kBench));
        }
        const SuiteRun counted = RunSuiteOnce(programs, timing, kFastScale, true);
        const std::size_t accesses = BenchAccesses(counted.output);
        if (counted.seconds < 0)
            throw std::runtime_error("the verbose run did not pass");

        benchtest::SandboxHome();
        const double read = BareHalReadMicroseconds(programs, kBench);

        const double wall = Median(normal);
        const double wallFast = Median(fast);
        // wall = rest + waits / scale, at both scales.
        const double waitsBench = std::max(0.0, (wall - wallFast) / (1.0 / kScale - 1.0 / kFastScale));
        const double waitsReal = waitsBench / kScale;
        const double rest = wall - waitsReal;
        const double floor = waitsReal + static_cast<double>(accesses) * read / 1e6;
        std::printf("bench: %s, the USB3 tunnelling suite's analyzer tests on set-up 0\n", kBench);
        std::printf("runs: %d at time scale %.0f and %.0f (medians); %zu bench accesses\n", kRuns, kScale, kFastScale,
                    accesses);
        std::printf("wall: %.3f s at %.0f, %.3f s at %.0f\n", wall, kScale, wallFast, kFastScale);
        std::printf("prescribed waits: %.1f s of bench time, %.3f s of wall time at %.0f\n", waitsBench, waitsReal,
                    kScale);
        std::printf("bare HAL read: %.2f us\n", read);
        std::printf("beyond the waits: %.3f s (target <= %.0f)\n", rest, kTargetSeconds);
        std::printf("ratio: %.2f (wall time / floor of %.3f s)\n", wall / floor, floor);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "usb3_bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
