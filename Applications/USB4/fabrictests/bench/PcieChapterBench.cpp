// pcie_chapter_bench: the PCIe tunnelling suite through benchcmd on its conforming bench
// (pcie-tunnelling.json, on the stepped clock it asks for), beside its floor measured in this
// process: the waits its code prescribes (the clock's sleeps while the suite's functions run here
// on the same bench, which pass at once on that clock) and its bench accesses (the control
// requests the bench saw), each timed as one bare HAL read. Every run must reach the verdicts of
// the suite's row for that bench in the expectations list. Prints the median wall time of five
// runs, the floor, "ratio:" and the wall time beyond the waits (target <= 3 s).
#include "InProcessFloor.h"
#include "MatrixRowCheck.h"
#include "PcieSuiteFunctions.h"
#include "SuiteTiming.h"

#include "fabrictests/core/TestLibraryEntryPoints.h"
#include "fabrictests/pcietunnelling/PCIeTunnelingTests.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 5;
constexpr const char* kBench = "benches/pcie-tunnelling.json";
constexpr const char* kVif = "vifs/usb4-pcie-sample.xml";
constexpr const char* kSuite = "suites/PCIeTunneling.daduvuvi";
constexpr const char* kExpectations = "benches/expectations/pcie-tunnelling.json";
const fs::path kBin = fs::read_symlink("/proc/self/exe").parent_path();

// The suite's own arguments: the host at its downstream facing port, its VIF's first port and router.
void RunHostSuiteFunctions(CVendorInfoFile* vif)
{
    std::uint16_t segment = 0;
    USB4InitGetPCIeSegmentNumber(&segment);
    RunPcieSuiteFunctions({AN_HOST_DFP1, vif, segment, 1, 0}, true);
    DisablePCIeTunneling();
}

} // namespace

int main()
{
    return inprocessfloor::RunChapterBenchmark("pcie_chapter_bench", [] {
        const inprocessfloor::Floor floor = inprocessfloor::MeasureInProcess(kBin, kBench, kVif, RunHostSuiteFunctions);
        // The row decides: the summary's counts alone would not tell one failing test from another.
        SuiteTiming timing{kBench, kVif, SuiteFile(kBin, kSuite)};
        timing.check = MatrixRowCheck(kBin, kExpectations, kSuite, timing);
        inprocessfloor::ReportAgainstFloor(kBin, "PCIe tunnelling suite on pcie-tunnelling.json", timing, kRuns,
                                           floor, 3);
    });
}
