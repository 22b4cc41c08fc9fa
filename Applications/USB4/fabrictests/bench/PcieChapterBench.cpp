// pcie_chapter_bench: the PCIe tunnelling suite through benchcmd on its conforming bench
// (pcie-tunnelling.json) at ZEL_TIME_SCALE=1000, beside its floor measured in this process: the
// waits its code prescribes (the clock's sleeps while the suite's functions run here on the same
// bench, scaled) and its bench accesses (the control requests the bench saw), each timed as one
// bare HAL read. Prints the median wall time of five runs, the floor, "ratio:" and the wall
// time beyond the scaled waits (target <= 1 s).
#include "InProcessFloor.h"
#include "SuiteTiming.h"

#include "fabrictests/pcietunnelling/PCIeTunnelingTests.h"

#include <stdexcept>

namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 5;
const fs::path kBin = fs::read_symlink("/proc/self/exe").parent_path();

} // namespace

int main()
{
    return inprocessfloor::RunChapterBenchmark("pcie_chapter_bench", [] {
        const inprocessfloor::Floor floor = inprocessfloor::MeasureInProcess(
            kBin, "benches/pcie-tunnelling.json", "vifs/usb4-pcie-sample.xml", [](CVendorInfoFile* vif) {
                EnablePCIeTunneling();
                PCIeTunnelingEnablePwrMgmnt();
                if (!TD_11_001_RouterStructureTest(AN_HOST_DFP1, vif, 0, 1, 0, 0))
                    throw std::runtime_error("TD 11.001 did not pass on the conforming bench");
                DisablePCIeTunneling();
            });
        const SuiteTiming timing{"benches/pcie-tunnelling.json", "vifs/usb4-pcie-sample.xml",
                                 SuiteFile(kBin, "suites/PCIeTunneling.daduvuvi"), "Passed (1); Failed (0)"};
        inprocessfloor::ReportAgainstFloor(kBin, "PCIe tunnelling suite on pcie-tunnelling.json", timing, kRuns,
                                           floor, 1);
    });
}
