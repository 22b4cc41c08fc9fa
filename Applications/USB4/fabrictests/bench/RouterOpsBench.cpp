// routerops_bench: the router operations suite (chapter 8) through benchcmd on its conforming
// bench, which asks for the stepped clock (it wins over every time scale: the waits the tests prescribe
// take no wall time). Every run must reach the verdicts of the suite's row for that bench in the
// expectations list. The figure is its wall time beyond those waits (target <= 1.5 s); the ratio
// sets the wall time against its floor.
#include "MatrixRowCheck.h"
#include "SuiteTiming.h"

#include <cstdio>
#include <exception>
#include <filesystem>

int main()
{
    namespace fs = std::filesystem;
    constexpr int kRuns = 3;
    constexpr const char* kBench = "benches/routerops.json";
    constexpr const char* kSuite = "suites/RouterOperations.daduvuvi";
    const fs::path programs = fs::read_symlink("/proc/self/exe").parent_path();
    try {
        SuiteTiming timing{kBench, "vifs/usb4-routerops-sample.xml", SuiteFile(programs, kSuite)};
        timing.check = MatrixRowCheck(programs, "benches/expectations/router-operations.json", kSuite, timing);
        const SuiteFigures figures = MeasureSuite(programs, timing, kRuns);
        PrintSuiteFigures(kBench, "the router operations suite", kRuns, figures, 1.5);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "routerops_bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
