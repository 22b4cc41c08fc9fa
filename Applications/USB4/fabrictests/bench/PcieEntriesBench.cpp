// pcie_entries_bench: the device suite of chapter 11 (TD 11.002 to TD 11.020) through benchcmd on
// its conforming bench (pcie-rootports.json) at ZEL_TIME_SCALE=1000, beside its floor measured in
// this process: the waits its code prescribes (the clock's sleeps while the suite's functions run
// here on the same bench, scaled) and its bench accesses, each timed as one bare HAL read. Prints
// the median wall time of five runs, the floor, "ratio:", the wall time beyond the scaled waits
// (target <= 3 s) and the time of one whole-tree scan of the port finders (target <= 0.25 s).
#include "CapturedAppState.h"
#include "InProcessFloor.h"
#include "OperatorAnsweredPrompts.h"
#include "SandboxHome.h"
#include "SuiteTiming.h"
#include "WorkingDirectory.h"

#include "benchsim/file/BenchFile.h"
#include "conformkit/state/AppSettings.h"
#include "conformkit/state/AppState.h"
#include "conformkit/vif/VendorInfoFile.h"
#include "conformkit/xml/XmlPlatform.h"
#include "fabrictests/core/TestLibraryEntryPoints.h"
#include "fabrictests/pcietunnelling/PCIeTunnelingTests.h"
#include "fabrictests/setup/PCIeServices.h"
#include "fabricsvc/hal/HALInit.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "tracelink/vendor/AnalyzerSettings.h"

#include <cstdio>
#include <exception>
#include <memory>

namespace {

using inprocessfloor::AccessesSince;
using inprocessfloor::BareReadSeconds;
using inprocessfloor::kAnalyzerFiles;
using inprocessfloor::kScale;
using inprocessfloor::Seconds;
using inprocessfloor::SleepCountingClock;
namespace fs = std::filesystem;

constexpr int kRuns = 5;
constexpr int kScans = 5;
constexpr SETUP_TYPE kDeviceSetup = AN_DEV_UFP1;
const fs::path kBin = fs::read_symlink("/proc/self/exe").parent_path();

using Entry = bool (*)(std::uint64_t, CVendorInfoFile*, std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t);

struct Floor
{
    Clock::duration waits{};
    std::size_t accesses = 0;
    double bareReadSeconds = 0;
    double scanSeconds = 0;
};

// A finder's look for an ID nothing has visits every bus, device and function once.
double WholeTreeScanSeconds()
{
    std::vector<double> scans;
    for (int i = 0; i < kScans; ++i) {
        PCIEPort out;
        const auto start = std::chrono::steady_clock::now();
        if (PCIeServices::findPCIEUpstream(0xFFFEFFFE, out))
            throw std::runtime_error("the finder found an ID that nothing has");
        scans.push_back(Seconds(std::chrono::steady_clock::now() - start));
    }
    return Median(std::move(scans));
}

// The suite's functions in its order on the same bench in this process: what they sleep and ask
// (the verdicts are the suite runs'; here one test's status runs on into the next).
Floor MeasureFloor()
{
    ScratchFolder folder;
    fs::create_directories(folder.Path() / kAnalyzerFiles);
    fs::copy(kBin / kAnalyzerFiles, folder.Path() / kAnalyzerFiles);
    // The operator's answers name files below the programs' folder.
    for (const char* below : {"tools", "vifs"})
        fs::create_directory_symlink(kBin / below, folder.Path() / below);
    std::unique_ptr<CVendorInfoFile> vif;
    {
        ScopedWorkingDirectory programs(kBin);
        vif = std::make_unique<CVendorInfoFile>((kBin / "vifs" / "usb4-pcie-device.xml").string());
    }
    ScopedWorkingDirectory inFolder(folder.Path());
    CAppState::AppSettings()->UpdateAbsoluteAppSetting(analyzersettings::AbsoluteKey(analyzersettings::kAnalyzerDelay),
                                                       "0");
    SleepCountingClock clock;
    ClockOverride installed(clock);
    ScopedBench bench(BenchFile::Read((kBin / "benches" / "pcie-rootports.json").string()).buildUnique());
    InitUsb4Helper(nullptr, RUNNING_TEST_SUITE_INIT);
    if (HALInit(0) != TEST_STATUS_PASS)
        throw std::runtime_error("HALInit failed on the bench");
    const std::uint64_t mark = bench->events().mark();
    const Clock::duration sleptBefore = clock.slept();
    std::uint16_t segment = 0;
    std::int32_t port = -1;
    std::uint16_t router = 0;
    USB4InitGetPCIeSegmentNumber(&segment);
    USB4SelectVIFContainerIndex(1, vif.get(), 2, &port, kDeviceSetup);
    USB4GetVIFRouterIndexForPort(1, vif.get(), static_cast<std::uint64_t>(port), &router);
    EnablePCIeTunneling();
    PCIeTunnelingEnablePwrMgmnt();
    const std::uint64_t portIndex = static_cast<std::uint64_t>(port);
    for (const Entry entry :
         {TD_11_002_SupportedTunnelSpeedTest, TD_11_003_UnsupportedLTSSMStatesTest, TD_11_004_HotResetTest,
          TD_11_005_LinkRetrainTest, TD_11_006_LinkDisableTest, TD_11_007_ASPML1TrafficTest,
          TD_11_010_MaxPayloadSizeSupportTest, TD_11_011_PCIeStressTrafficTest, TD_11_012_PTMTest, TD_11_016_LTRTest})
        entry(kDeviceSetup, vif.get(), segment, portIndex, router, 0);
    TD_11_018_ACSSupportTest(kDeviceSetup, vif.get(), portIndex, router, segment, 0);
    TD_11_019_FPBSupportTest(kDeviceSetup, vif.get(), segment, portIndex, router, 0);
    TD_11_020_PathTeardownTest(kDeviceSetup, vif.get(), segment, portIndex, router, 0);
    Floor floor;
    floor.waits = clock.slept() - sleptBefore;
    floor.accesses = AccessesSince(*bench, mark);
    floor.bareReadSeconds = BareReadSeconds();
    floor.scanSeconds = WholeTreeScanSeconds();
    HALRelease();
    CAppState::RemoveHelper();
    return floor;
}

} // namespace

int main()
{
    benchtest::SandboxHome();
    try {
        benchtest::CapturedAppState state("PcieEntriesBench");
        CXmlPlatformScope xml;
        benchtest::InstallOperatorAnsweredPrompts();
        const Floor floor = MeasureFloor();
        // 11.005, 11.006, 11.007 and 11.012 fail on every product in a suite run (the expectations list says why).
        const SuiteTiming timing{"benches/pcie-rootports.json", "vifs/usb4-pcie-device.xml",
                                 SuiteFile(kBin, "suites/PCIeTunnelingDevice.daduvuvi"), "Passed (9); Failed (4)"};
        std::vector<double> walls;
        for (int run = 0; run < kRuns; ++run) {
            walls.push_back(RunSuiteOnce(kBin, timing, kScale, false).seconds);
            if (walls.back() < 0)
                throw std::runtime_error("the suite did not reach its verdicts on benches/pcie-rootports.json");
        }
        const double wall = Median(walls);
        const double waits = Seconds(floor.waits) / kScale;
        const double floorSeconds = waits + static_cast<double>(floor.accesses) * floor.bareReadSeconds;
        std::printf("PCIe tunnelling device suite on pcie-rootports.json at ZEL_TIME_SCALE=%u (median of %d runs):\n",
                    kScale, kRuns);
        std::printf("  wall time:          %8.3f s\n", wall);
        std::printf("  prescribed waits:   %8.3f s (%.1f s of clock time, scaled)\n", waits, Seconds(floor.waits));
        std::printf("  bench accesses:     %8zu, each as one bare HAL read of %.1f us\n", floor.accesses,
                    floor.bareReadSeconds * 1e6);
        std::printf("  floor:              %8.3f s\n", floorSeconds);
        std::printf("  beyond the waits:   %8.3f s (target <= 3 s)\n", wall - waits);
        std::printf("  whole-tree scan:    %8.4f s (65,536 configuration reads, target <= 0.25 s)\n",
                    floor.scanSeconds);
        std::printf("ratio: %.2f\n", wall / floorSeconds);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "pcie_entries_bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
