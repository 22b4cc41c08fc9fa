// configuration_bench: the configuration-layer suite (TD 6.001 to 6.104 but 6.008) through
// benchcmd on its conforming bench at time scale 1000. The figure is its wall time beyond the
// waits the tests prescribe (target <= 1 s); the ratio sets the wall time against its floor.
#include "SuiteTiming.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

int main()
{
    namespace fs = std::filesystem;
    constexpr int kRuns = 3;
    constexpr const char* kBench = "benches/configuration-layer.json";
    const fs::path programs = fs::read_symlink("/proc/self/exe").parent_path();
    try {
        std::ifstream suite(programs / "suites/ConfigurationLayer.daduvuvi", std::ios::binary);
        const SuiteTiming timing{kBench, nullptr, std::string(std::istreambuf_iterator<char>(suite), {}),
                                 "Passed (12); Failed (0)"};
        const SuiteFigures figures = MeasureSuite(programs, timing, kRuns);
        std::printf("bench: %s, the configuration-layer suite\n", kBench);
        std::printf("runs: %d at time scale %.0f and %.0f (medians); %zu bench accesses\n", kRuns, kSuiteScale,
                    kSuiteFastScale, figures.accesses);
        std::printf("wall: %.3f s at %.0f, %.3f s at %.0f\n", figures.wall, kSuiteScale, figures.wallFast,
                    kSuiteFastScale);
        std::printf("prescribed waits: %.1f s of bench time, %.3f s of wall time at %.0f\n", figures.waitsBench,
                    figures.waitsReal, kSuiteScale);
        std::printf("bare HAL read: %.2f us\n", figures.readMicroseconds);
        std::printf("beyond the waits: %.3f s (target <= 1)\n", figures.wall - figures.waitsReal);
        std::printf("ratio: %.2f (wall time / floor of %.3f s)\n", figures.wall / figures.floor, figures.floor);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "configuration_bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
