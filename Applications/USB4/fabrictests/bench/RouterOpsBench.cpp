// routerops_bench: the router operations suite (chapter 8) through benchcmd on its conforming
// bench, which asks for the stepped clock (it wins over both scales: the waits the tests prescribe
// take no wall time). The figure is its wall time beyond those waits (target <= 1.5 s); the ratio
// sets the wall time against its floor.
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
    constexpr const char* kBench = "benches/routerops.json";
    const fs::path programs = fs::read_symlink("/proc/self/exe").parent_path();
    try {
        std::ifstream suite(programs / "suites/RouterOperations.daduvuvi", std::ios::binary);
        // TD 8.021 and TD 8.101 fail on every product the bench models (the expectations list says why).
        const SuiteTiming timing{kBench, "vifs/usb4-routerops-sample.xml",
                                 std::string(std::istreambuf_iterator<char>(suite), {}), "Passed (8); Failed (2)"};
        const SuiteFigures figures = MeasureSuite(programs, timing, kRuns);
        PrintSuiteFigures(kBench, "the router operations suite", kRuns, figures, 1.5);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "routerops_bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
