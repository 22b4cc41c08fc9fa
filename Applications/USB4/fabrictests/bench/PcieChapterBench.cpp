// pcie_chapter_bench: the PCIe tunnelling suite through benchcmd on its conforming bench
// (pcie-tunnelling.json) at ZEL_TIME_SCALE=1000, beside its floor measured in this process: the
// waits its code prescribes (the clock's sleeps while the suite's functions run here on the same
// bench, scaled) and its bench accesses (the control requests the bench saw), each timed as one
// bare HAL read. Prints the median wall time of five runs, the floor, "ratio:" and the wall
// time beyond the scaled waits (target <= 1 s).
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
#include "fabrictests/pcietunnelling/PCIeTunnelingTests.h"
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
const fs::path kBin = fs::read_symlink("/proc/self/exe").parent_path();

struct Floor
{
    Clock::duration waits{};
    std::size_t accesses = 0;
    double bareReadSeconds = 0;
};

// The suite's functions on the same bench in this process: what they sleep and what they ask.
Floor MeasureFloor()
{
    ScratchFolder folder;
    fs::create_directories(folder.Path() / kAnalyzerFiles);
    fs::copy(kBin / kAnalyzerFiles, folder.Path() / kAnalyzerFiles);
    std::unique_ptr<CVendorInfoFile> vif;
    {
        ScopedWorkingDirectory programs(kBin);
        vif = std::make_unique<CVendorInfoFile>((kBin / "vifs" / "usb4-pcie-sample.xml").string());
    }
    ScopedWorkingDirectory inFolder(folder.Path());
    CAppState::AppSettings()->UpdateAbsoluteAppSetting(analyzersettings::AbsoluteKey(analyzersettings::kAnalyzerDelay),
                                                       "0");
    SleepCountingClock clock;
    ClockOverride installed(clock);
    ScopedBench bench(BenchFile::Read((kBin / "benches" / "pcie-tunnelling.json").string()).buildUnique());
    InitUsb4Helper(nullptr, RUNNING_TEST_SUITE_INIT);
    if (HALInit(0) != TEST_STATUS_PASS)
        throw std::runtime_error("HALInit failed on the bench");
    const std::uint64_t mark = bench->events().mark();
    const Clock::duration sleptBefore = clock.slept();
    EnablePCIeTunneling();
    PCIeTunnelingEnablePwrMgmnt();
    if (!TD_11_001_RouterStructureTest(AN_HOST_DFP1, vif.get(), 0, 1, 0, 0))
        throw std::runtime_error("TD 11.001 did not pass on the conforming bench");
    DisablePCIeTunneling();
    Floor floor;
    floor.waits = clock.slept() - sleptBefore;
    floor.accesses = AccessesSince(*bench, mark);
    floor.bareReadSeconds = BareReadSeconds();
    HALRelease();
    CAppState::RemoveHelper();
    return floor;
}

} // namespace

int main()
{
    benchtest::SandboxHome();
    try {
        benchtest::CapturedAppState state("PcieChapterBench");
        CXmlPlatformScope xml;
        benchtest::InstallOperatorAnsweredPrompts();
        const Floor floor = MeasureFloor();
        const SuiteTiming timing{"benches/pcie-tunnelling.json", "vifs/usb4-pcie-sample.xml",
                                 SuiteFile(kBin, "suites/PCIeTunneling.daduvuvi"), "Passed (1); Failed (0)"};
        std::vector<double> walls;
        for (int run = 0; run < kRuns; ++run) {
            walls.push_back(RunSuiteOnce(kBin, timing, kScale, false).seconds);
            if (walls.back() < 0)
                throw std::runtime_error("the suite did not reach its verdicts on benches/pcie-tunnelling.json");
        }
        const double wall = Median(walls);
        const double waits = Seconds(floor.waits) / kScale;
        const double floorSeconds = waits + static_cast<double>(floor.accesses) * floor.bareReadSeconds;
        std::printf("PCIe tunnelling suite on pcie-tunnelling.json at ZEL_TIME_SCALE=%u (median of %d runs):\n",
                    kScale, kRuns);
        std::printf("  wall time:          %8.3f s\n", wall);
        std::printf("  prescribed waits:   %8.3f s (%.1f s of clock time, scaled)\n", waits, Seconds(floor.waits));
        std::printf("  bench accesses:     %8zu, each as one bare HAL read of %.1f us\n", floor.accesses,
                    floor.bareReadSeconds * 1e6);
        std::printf("  floor:              %8.3f s\n", floorSeconds);
        std::printf("  beyond the waits:   %8.3f s (target <= 1 s)\n", wall - waits);
        std::printf("ratio: %.2f\n", wall / floorSeconds);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "pcie_chapter_bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
