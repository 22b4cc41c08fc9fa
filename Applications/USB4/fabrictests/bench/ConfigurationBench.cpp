// configuration_bench: the configuration-layer suite (TD 6.001 to 6.104 but 6.008) and the
// configuration-space suite (chapter 8) through benchcmd, each on its conforming bench; both
// benches ask for the stepped clock, which wins over every time scale, so the prescribed waits
// take no wall time. Every run must reach the verdicts of its suite's row for that bench in the
// expectations list. The figure is each suite's wall time beyond the waits the tests prescribe
// (target <= 1 s); the ratio sets the wall time against its floor.
#include "MatrixRowCheck.h"
#include "SuiteTiming.h"

#include <cstdio>
#include <exception>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 3;

struct ConfigurationSuite
{
    const char* name;
    const char* suite;
    const char* bench;
    const char* vif;
    const char* vendorList;
    const char* list;
};

const ConfigurationSuite kSuites[] = {
    {"the configuration-layer suite", "suites/ConfigurationLayer.daduvuvi", "benches/configuration-layer.json",
     nullptr, nullptr, "benches/expectations/configuration-layer.json"},
    {"the configuration-space suite", "suites/ConfigurationSpace.daduvuvi", "benches/configuration-space.json",
     "vifs/configuration-space.xml", "testdata/norvane.json", "benches/expectations/configuration-space.json"},
};

} // namespace

int main()
{
    const fs::path programs = fs::read_symlink("/proc/self/exe").parent_path();
    try {
        for (const ConfigurationSuite& suite : kSuites) {
            SuiteTiming timing{suite.bench, suite.vif, SuiteFile(programs, suite.suite), {}, suite.vendorList};
            timing.check = MatrixRowCheck(programs, suite.list, suite.suite, timing);
            PrintSuiteFigures(suite.bench, suite.name, kRuns, MeasureSuite(programs, timing, kRuns), 1.0);
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "configuration_bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
