// configuration_bench: the configuration-layer suite (TD 6.001 to 6.104 but 6.008) and the
// configuration-space suite (chapter 8) through benchcmd, each on its conforming bench (where TD
// 6.006 fails by design: one UsbUnplugPlug never shows the device out); both benches ask for the
// stepped clock, which wins over both time scales, so the prescribed waits take no wall time.
// The figure is each suite's wall time beyond the waits the tests prescribe (target <= 1 s);
// the ratio sets the wall time against its floor.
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
    constexpr const char* kSpaceBench = "benches/configuration-space.json";
    const auto suiteText = [&programs](const char* name) {
        std::ifstream suite(programs / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(suite), {});
    };
    try {
        const SuiteTiming timing{kBench, nullptr, suiteText("suites/ConfigurationLayer.daduvuvi"),
                                 "Passed (11); Failed (1)"};
        PrintSuiteFigures(kBench, "the configuration-layer suite", kRuns, MeasureSuite(programs, timing, kRuns), 1.0);
        const SuiteTiming space{kSpaceBench, "vifs/configuration-space.xml", suiteText("suites/ConfigurationSpace.daduvuvi"),
                                "Passed (7); Failed (0)", "testdata/norvane.json"};
        PrintSuiteFigures(kSpaceBench, "the configuration-space suite", kRuns, MeasureSuite(programs, space, kRuns), 1.0);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "configuration_bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
