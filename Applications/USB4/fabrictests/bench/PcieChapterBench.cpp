// pcie_chapter_bench: the PCIe tunnelling suite through benchcmd on its conforming bench
// (pcie-tunnelling.json) at ZEL_TIME_SCALE=1000, beside its floor measured in this process: the
// waits its code prescribes (the clock's sleeps while the suite's functions run here on the same
// bench, scaled) and its bench accesses (the control requests the bench saw), each timed as one
// bare HAL read. Prints the median wall time of five runs, the floor, "ratio:" and the wall
// time beyond the scaled waits (target <= 1 s).
#include "CapturedAppState.h"
#include "OperatorAnsweredPrompts.h"
#include "SandboxHome.h"
#include "WorkingDirectory.h"

#include "benchsim/Bench.h"
#include "benchsim/EventLog.h"
#include "benchsim/file/BenchFile.h"
#include "conformkit/state/AppSettings.h"
#include "conformkit/state/AppState.h"
#include "conformkit/vif/VendorInfoFile.h"
#include "conformkit/xml/XmlPlatform.h"
#include "fabrictests/pcietunnelling/PCIeTunnelingTests.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALInit.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/Clock.h"
#include "tracelink/vendor/AnalyzerSettings.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Wall = std::chrono::steady_clock;

constexpr std::uint32_t kScale = 1000;
constexpr int kRuns = 5;
constexpr int kBareReads = 2000;
const fs::path kBin = fs::read_symlink("/proc/self/exe").parent_path();
const char* const kAnalyzerFiles = "C:\\ProgramData/Norvane Test Suite/Quorren/Lecroy";

// The process clock scaled as benchcmd's is, adding up what is slept.
class SleepCountingClock : public ScaledClock
{
public:
    SleepCountingClock() : ScaledClock(kScale) {}
    void sleep_for(duration length) override
    {
        m_Slept += length.count();
        ScaledClock::sleep_for(length);
    }
    Clock::duration slept() const { return Clock::duration(m_Slept.load()); }

private:
    std::atomic<Clock::duration::rep> m_Slept{0};
};

double Seconds(Wall::duration length)
{
    return std::chrono::duration<double>(length).count();
}

// One whole suite run in a home of its own; its wall time in seconds.
double RunSuite(const fs::path& home)
{
    fs::create_directories(home / "Documents");
    fs::create_directories(home / ".config" / "Norvane");
    std::ofstream(home / ".config" / "Norvane" / "benchcmd.conf") << "[Installed]\nbenchcmd=1\n";
    const std::string command = "cd '" + kBin.string() + "' && env -u MP_EXPLICIT HOME='" + home.string() +
                                "' XDG_CONFIG_HOME='" + home.string() + "/.config' XDG_DATA_HOME='" + home.string() +
                                "/.local/share' ZEL_TIME_SCALE=" + std::to_string(kScale) +
                                " ZEL_BENCH=benches/pcie-tunnelling.json ./benchcmd -app benchcmd "
                                "-ts suites/PCIeTunneling.daduvuvi -vif vifs/usb4-pcie-sample.xml < /dev/null > '" +
                                (home / "console.txt").string() + "' 2>&1";
    const auto start = Wall::now();
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("benchcmd failed; see " + (home / "console.txt").string());
    return Seconds(Wall::now() - start);
}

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
    floor.accesses = bench->events()
                         .select(
                             [](const BenchEvent& event) {
                                 return event.kind == BenchEventKind::Packet &&
                                        event.direction == PacketDirection::Downstream && event.address == 0;
                             },
                             mark)
                         .size();
    std::vector<double> reads;
    for (int i = 0; i < kBareReads; ++i) {
        unsigned value = 0;
        const auto start = Wall::now();
        HALReadDwordFromUSB4ConfigurationSpace("0 0 0 0 0 0 1", 0, "DEVICE", 0, &value, PASSIVE_PROCESS,
                                               EXERCISER_NO_DELAY);
        reads.push_back(Seconds(Wall::now() - start));
    }
    std::sort(reads.begin(), reads.end());
    floor.bareReadSeconds = reads[reads.size() / 2];
    HALRelease();
    CAppState::RemoveHelper();
    return floor;
}

} // namespace

int main()
{
    const fs::path sandbox = benchtest::SandboxHome();
    try {
        benchtest::CapturedAppState state("PcieChapterBench");
        CXmlPlatformScope xml;
        benchtest::InstallOperatorAnsweredPrompts();
        const Floor floor = MeasureFloor();
        std::vector<double> walls;
        for (int run = 0; run < kRuns; ++run)
            walls.push_back(RunSuite(sandbox / ("run" + std::to_string(run))));
        std::sort(walls.begin(), walls.end());
        const double wall = walls[walls.size() / 2];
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
