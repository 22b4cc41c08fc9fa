// logical_bench: the whole chapter 4 suite through benchcmd on the conforming chapter bench. Its
// wall time splits into the waits the tests prescribe and the rest: the waits run on the one
// clock, so a second run at a much higher scale shrinks only them (the chapter bench asks for the
// stepped clock, which wins over both scales: its waits take no wall time, and the rest is the
// whole). The figure is the rest (target <= 4 s, the median of five); the ratio sets the wall
// time against its floor, the scaled waits plus every bench access the run makes (counted in a
// verbose run) timed as one bare HAL read.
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

constexpr double kChapterScale = 1000.0;
constexpr double kChapterFastScale = 1000000.0;
constexpr int kChapterRuns = 5;
constexpr const char* kChapterBench = "benches/logical-layer.json";

} // namespace

int main()
{
    const fs::path programs = fs::read_symlink("/proc/self/exe").parent_path();
    try {
        const SuiteTiming timing{kChapterBench, "vifs/usb4-sample.xml",
                                 SuiteFile(programs, "suites/LogicalLayer.daduvuvi"),
                                 "Passed (57); Failed (0)"};
        std::vector<double> normal, fast;
        for (int i = 0; i < kChapterRuns; ++i) {
            normal.push_back(RunSuiteOnce(programs, timing, kChapterScale, false).seconds);
            fast.push_back(RunSuiteOnce(programs, timing, kChapterFastScale, false).seconds);
            if (normal.back() < 0 || fast.back() < 0)
                throw std::runtime_error("the chapter suite did not end as its conforming bench does on " +
                                         std::string(kChapterBench));
        }
        const SuiteRun counted = RunSuiteOnce(programs, timing, kChapterFastScale, true);
        const std::size_t accesses = BenchAccesses(counted.output);
        if (counted.seconds < 0)
            throw std::runtime_error("the verbose run did not end as its conforming bench does");

        benchtest::SandboxHome();
        const double read = BareHalReadMicroseconds(programs, kChapterBench);

        const double wall = Median(normal);
        const double wallFast = Median(fast);
        // wall = rest + waits / scale, at both scales.
        const double waitsBench = std::max(0.0, (wall - wallFast) / (1.0 / kChapterScale - 1.0 / kChapterFastScale));
        const double waitsReal = waitsBench / kChapterScale;
        const double floor = waitsReal + static_cast<double>(accesses) * read / 1e6;
        std::printf("bench: %s, the chapter 4 suite\n", kChapterBench);
        std::printf("runs: %d at time scale %.0f and %.0f (medians); %zu bench accesses\n", kChapterRuns, kChapterScale,
                    kChapterFastScale, accesses);
        std::printf("wall: %.3f s at %.0f, %.3f s at %.0f\n", wall, kChapterScale, wallFast, kChapterFastScale);
        std::printf("prescribed waits: %.1f s of bench time, %.3f s of wall time at %.0f\n", waitsBench, waitsReal,
                    kChapterScale);
        std::printf("bare HAL read: %.2f us\n", read);
        std::printf("beyond the waits: %.3f s (target <= 4)\n", wall - waitsReal);
        std::printf("ratio: %.2f (wall time / floor of %.3f s)\n", wall / floor, floor);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "logical_bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
