// hostinterface_bench: the host interface suite (TD 12.001 to 12.012 and 12.101) through benchcmd
// on its conforming version 2 bench, which asks for the stepped clock (it wins over every time scale:
// the waits the tests prescribe, ring time-outs among them, take no wall time). Every run must
// reach the verdicts of the suite's row for that bench in the expectations list. The figure is its
// wall time beyond those waits (target <= 3 s); the ratio sets the wall time against its floor.
#include "MatrixRowCheck.h"
#include "SuiteTiming.h"

#include <cstdio>
#include <exception>
#include <filesystem>

int main()
{
    namespace fs = std::filesystem;
    constexpr int kRuns = 3;
    constexpr const char* kBench = "benches/hostinterface-v2.json";
    constexpr const char* kSuite = "suites/HostInterface.daduvuvi";
    const fs::path programs = fs::read_symlink("/proc/self/exe").parent_path();
    try {
        SuiteTiming timing{kBench, "vifs/usb4-host-interface-sample.xml", SuiteFile(programs, kSuite)};
        timing.check = MatrixRowCheck(programs, "benches/expectations/host-interface.json", kSuite, timing);
        const SuiteFigures figures = MeasureSuite(programs, timing, kRuns);
        PrintSuiteFigures(kBench, "the host interface suite", kRuns, figures, 3.0);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "hostinterface_bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
