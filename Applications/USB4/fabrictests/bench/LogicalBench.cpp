// logical_bench: the whole chapter 4 suite through benchcmd on the conforming chapter bench, each
// run held to the verdicts of the suite's row for that bench in the expectations list. Its wall
// time splits into the waits the tests prescribe and the rest (SuiteTiming.h); the chapter bench
// asks for the stepped clock, which wins over every time scale: its waits take no wall time, and
// the rest is the whole. The figure is the rest (target <= 4 s, the median of five); the ratio sets
// the wall time against its floor, the scaled waits plus every bench access the run makes (counted
// in a verbose run) timed as one bare HAL read.
#include "MatrixRowCheck.h"
#include "SuiteTiming.h"

#include <cstdio>
#include <exception>
#include <filesystem>

int main()
{
    namespace fs = std::filesystem;
    constexpr int kRuns = 5;
    constexpr const char* kBench = "benches/logical-layer.json";
    constexpr const char* kSuite = "suites/LogicalLayer.daduvuvi";
    const fs::path programs = fs::read_symlink("/proc/self/exe").parent_path();
    try {
        SuiteTiming timing{kBench, "vifs/usb4-sample.xml", SuiteFile(programs, kSuite)};
        timing.check = MatrixRowCheck(programs, "benches/expectations/logical-layer.json", kSuite, timing);
        PrintSuiteFigures(kBench, "the chapter 4 suite", kRuns, MeasureSuite(programs, timing, kRuns), 4.0);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "logical_bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
