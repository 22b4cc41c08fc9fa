// hostinterface_bench: the host interface suite (TD 12.001 to 12.012 and 12.101) through benchcmd
// on its conforming version 2 bench, which asks for the stepped clock (it wins over both scales:
// the waits the tests prescribe, ring time-outs among them, take no wall time). The figure is its
// wall time beyond those waits (target <= 3 s); the ratio sets the wall time against its floor.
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
    constexpr const char* kBench = "benches/hostinterface-v2.json";
    const fs::path programs = fs::read_symlink("/proc/self/exe").parent_path();
    try {
        std::ifstream suite(programs / "suites/HostInterface.daduvuvi", std::ios::binary);
        const SuiteTiming timing{kBench, "vifs/usb4-host-interface-sample.xml",
                                 std::string(std::istreambuf_iterator<char>(suite), {}), "Passed (12); Failed (0)"};
        const SuiteFigures figures = MeasureSuite(programs, timing, kRuns);
        PrintSuiteFigures(kBench, "the host interface suite", kRuns, figures, 3.0);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "hostinterface_bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
