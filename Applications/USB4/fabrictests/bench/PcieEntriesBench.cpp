// pcie_entries_bench: the device suite of chapter 11 (TD 11.002 to TD 11.020) through benchcmd on
// its conforming bench (pcie-rootports.json) at ZEL_TIME_SCALE=1000, beside its floor measured in
// this process: the waits its code prescribes (the clock's sleeps while the suite's functions run
// here on the same bench, scaled) and its bench accesses, each timed as one bare HAL read. Prints
// the median wall time of five runs, the floor, "ratio:", the wall time beyond the scaled waits
// (target <= 3 s) and the time of one whole-tree scan of the port finders (target <= 0.25 s).
#include "InProcessFloor.h"
#include "SuiteTiming.h"

#include "conformkit/vif/VendorInfoFile.h"
#include "fabrictests/core/TestLibraryEntryPoints.h"
#include "fabrictests/pcietunnelling/PCIeTunnelingTests.h"
#include "fabrictests/setup/PCIeServices.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 5;
constexpr int kScans = 5;
constexpr SETUP_TYPE kDeviceSetup = AN_DEV_UFP1;
const fs::path kBin = fs::read_symlink("/proc/self/exe").parent_path();

using Entry = bool (*)(std::uint64_t, CVendorInfoFile*, std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t);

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

// The suite's functions in its order on the same bench in this process (the verdicts are the suite
// runs'; here one test's status runs on into the next).
void RunDeviceSuiteFunctions(CVendorInfoFile& file, double& scanSeconds)
{
    CVendorInfoFile* vif = &file;
    std::uint16_t segment = 0;
    std::int32_t port = -1;
    std::uint16_t router = 0;
    USB4InitGetPCIeSegmentNumber(&segment);
    USB4SelectVIFContainerIndex(1, vif, 2, &port, kDeviceSetup);
    USB4GetVIFRouterIndexForPort(1, vif, static_cast<std::uint64_t>(port), &router);
    EnablePCIeTunneling();
    PCIeTunnelingEnablePwrMgmnt();
    const std::uint64_t portIndex = static_cast<std::uint64_t>(port);
    for (const Entry entry :
         {TD_11_002_SupportedTunnelSpeedTest, TD_11_003_UnsupportedLTSSMStatesTest, TD_11_004_HotResetTest,
          TD_11_005_LinkRetrainTest, TD_11_006_LinkDisableTest, TD_11_007_ASPML1TrafficTest,
          TD_11_010_MaxPayloadSizeSupportTest, TD_11_011_PCIeStressTrafficTest, TD_11_012_PTMTest, TD_11_016_LTRTest})
        entry(kDeviceSetup, vif, segment, portIndex, router, 0);
    TD_11_018_ACSSupportTest(kDeviceSetup, vif, portIndex, router, segment, 0);
    TD_11_019_FPBSupportTest(kDeviceSetup, vif, segment, portIndex, router, 0);
    TD_11_020_PathTeardownTest(kDeviceSetup, vif, segment, portIndex, router, 0);
    scanSeconds = WholeTreeScanSeconds();
}

} // namespace

int main()
{
    return inprocessfloor::RunChapterBenchmark("pcie_entries_bench", [] {
        double scanSeconds = 0;
        const inprocessfloor::Floor floor =
            inprocessfloor::MeasureInProcess(kBin, "benches/pcie-rootports.json", "vifs/usb4-pcie-device.xml",
                                             [&](CVendorInfoFile* vif) { RunDeviceSuiteFunctions(*vif, scanSeconds); });
        // 11.005, 11.006, 11.007 and 11.012 fail on every product in a suite run (the expectations list says why).
        const SuiteTiming timing{"benches/pcie-rootports.json", "vifs/usb4-pcie-device.xml",
                                 SuiteFile(kBin, "suites/PCIeTunnelingDevice.daduvuvi"), "Passed (9); Failed (4)"};
        char scan[160];
        std::snprintf(scan, sizeof scan, "  whole-tree scan:    %8.4f s (65,536 configuration reads, target <= 0.25 s)\n",
                      scanSeconds);
        inprocessfloor::ReportAgainstFloor(kBin, "PCIe tunnelling device suite on pcie-rootports.json", timing, kRuns,
                                           floor, 3, scan);
    });
}
