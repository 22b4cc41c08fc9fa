// pcie_entries_bench: the device suite of chapter 11 (TD 11.002 to TD 11.020) through benchcmd on
// its conforming bench (pcie-rootports.json, on the stepped clock it asks for), beside its floor
// measured in this process: the waits its code prescribes (the clock's sleeps while the suite's
// functions run here on the same bench, which pass at once on that clock) and its bench accesses,
// each timed as one bare HAL read. Every run must reach the verdicts of the suite's row for that
// bench in the expectations list. Prints the median wall time of five runs, the floor, "ratio:",
// the wall time beyond the waits (target <= 3 s) and the time of one whole-tree scan of the port
// finders (target <= 0.25 s).
#include "InProcessFloor.h"
#include "MatrixRowCheck.h"
#include "PcieSuiteFunctions.h"
#include "SuiteTiming.h"

#include "conformkit/vif/VendorInfoFile.h"
#include "fabrictests/core/TestLibraryEntryPoints.h"
#include "fabrictests/setup/PCIeServices.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 5;
constexpr int kScans = 5;
constexpr SETUP_TYPE kDeviceSetup = AN_DEV_UFP1;
constexpr const char* kBench = "benches/pcie-rootports.json";
constexpr const char* kVif = "vifs/usb4-pcie-device.xml";
constexpr const char* kSuite = "suites/PCIeTunnelingDevice.daduvuvi";
const fs::path kBin = fs::read_symlink("/proc/self/exe").parent_path();

// A finder's look for an ID nothing has visits every bus, device and function once.
double WholeTreeScanSeconds()
{
    std::vector<double> scans;
    for (int i = 0; i < kScans; ++i) {
        PCIEPort out;
        const auto start = std::chrono::steady_clock::now();
        if (PCIeServices::findPCIEUpstream(0xFFFEFFFE, out))
            throw std::runtime_error("the finder found an ID that nothing has");
        scans.push_back(inprocessfloor::Seconds(std::chrono::steady_clock::now() - start));
    }
    return Median(std::move(scans));
}

// The suite's initialisation of its VIF port and router, then its functions.
void RunDeviceSuiteFunctions(CVendorInfoFile& file, double& scanSeconds)
{
    CVendorInfoFile* vif = &file;
    std::uint16_t segment = 0;
    std::int32_t port = -1;
    std::uint16_t router = 0;
    USB4InitGetPCIeSegmentNumber(&segment);
    USB4SelectVIFContainerIndex(1, vif, 2, &port, kDeviceSetup);
    USB4GetVIFRouterIndexForPort(1, vif, static_cast<std::uint64_t>(port), &router);
    RunPcieSuiteFunctions({kDeviceSetup, vif, segment, static_cast<std::uint64_t>(port), router}, false);
    scanSeconds = WholeTreeScanSeconds();
}

} // namespace

int main()
{
    return inprocessfloor::RunChapterBenchmark("pcie_entries_bench", [] {
        double scanSeconds = 0;
        const inprocessfloor::Floor floor =
            inprocessfloor::MeasureInProcess(kBin, kBench, kVif,
                                             [&](CVendorInfoFile* vif) { RunDeviceSuiteFunctions(*vif, scanSeconds); });
        // As the matrix runs it: the operator picks the VIF. The row decides: the summary's counts
        // alone would not tell one failing test from another.
        SuiteTiming timing{kBench, nullptr, SuiteFile(kBin, kSuite)};
        timing.check = MatrixRowCheck(kBin, "benches/expectations/pcie-rootports.json", kSuite, timing);
        char scan[160];
        std::snprintf(scan, sizeof scan, "  whole-tree scan:    %8.4f s (65,536 configuration reads, target <= 0.25 s)\n",
                      scanSeconds);
        inprocessfloor::ReportAgainstFloor(kBin, "PCIe tunnelling device suite on pcie-rootports.json", timing, kRuns,
                                           floor, 3, scan);
    });
}
