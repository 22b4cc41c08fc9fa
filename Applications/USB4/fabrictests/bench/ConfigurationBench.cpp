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
        PrintSuiteFigures(kBench, "the configuration-layer suite", kRuns, figures, 1.0);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "configuration_bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
