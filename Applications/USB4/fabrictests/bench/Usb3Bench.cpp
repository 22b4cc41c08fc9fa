// usb3_bench: the USB3 tunnelling suite's analyzer tests (TD 9.001 to 9.020 without the exerciser
// group) through benchcmd on the conforming set-up 0 bench, each run held to the verdicts the
// suite's row for that bench in the expectations list gives those tests. Its wall time splits into
// the waits the tests prescribe and the rest (SuiteTiming.h); the bench asks for the stepped clock,
// which wins over every time scale: its waits take no wall time, and the rest is the whole. The
// figure is the rest (target <= 2 s); the ratio sets the wall time against its floor, the scaled
// waits plus every bench access the run makes (counted in a verbose run) timed as one bare HAL read.
#include "MatrixRowCheck.h"
#include "SuiteTiming.h"

#include <cstdio>
#include <exception>
#include <filesystem>

int main()
{
    namespace fs = std::filesystem;
    constexpr int kRuns = 3;
    constexpr const char* kBench = "benches/usb3-host.json";
    constexpr const char* kSuite = "suites/USB3Tunneling.daduvuvi";
    constexpr const char* kExerciserGroup = "<x:Group name=\"USB3 tunnelling with the exerciser as link partner\">";
    const fs::path programs = fs::read_symlink("/proc/self/exe").parent_path();
    try {
        SuiteTiming timing{kBench, "vifs/usb4-usb3-sample.xml",
                           SuiteWithoutGroups(programs, kSuite, {kExerciserGroup})};
        timing.check = MatrixRowCheck(programs, "benches/expectations/usb3-tunneling.json", kSuite, timing);
        PrintSuiteFigures(kBench, "the USB3 tunnelling suite's analyzer tests on set-up 0", kRuns,
                          MeasureSuite(programs, timing, kRuns), 2.0);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "usb3_bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
