// tbt3_bench: the two TBT3 suites and the summaries through benchcmd on their
// conforming benches (TBT3LogicalLayer on tbt3-hub.json, TBT3Configuration on
// tbt3-device.json, Summary on summary.json). Each runs at ZEL_TIME_SCALE 1000
// and 1000000; the waits run on the one clock, so the two wall times give the
// prescribed waits and the rest is the overhead (target <= 2 s, the summaries
// <= 1 s); the three benches ask for the stepped clock, which wins over both
// scales, so their waits take no wall time and the overhead is the whole.
// Then one flash word read by bit banging against as many bare
// configuration-space reads as it makes, the wall time of its waits taken out
// (ratio target <= 1.5).
#include "CapturedAppState.h"
#include "SandboxHome.h"

#include "benchsim/Bench.h"
#include "benchsim/EventLog.h"
#include "benchsim/file/BenchFile.h"
#include "conformkit/state/AppState.h"
#include "fabrictests/tbt3/BitBanging.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALInit.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/Clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Wall = std::chrono::steady_clock;

constexpr double kScale = 1000.0;
constexpr double kFastScale = 1000000.0;
constexpr int kRuns = 3;
constexpr int kFlashWords = 20;
const fs::path kBin = fs::read_symlink("/proc/self/exe").parent_path();
constexpr const char* kFlashRouter = "0 0 0 0 0 0 1";

struct SuiteOnBench
{
    const char* suite;
    const char* bench;
    const char* vif;
    double overheadTarget; // seconds
};
constexpr SuiteOnBench kTbt3Suites[] = {
    {"suites/TBT3LogicalLayer.daduvuvi", "benches/tbt3-hub.json", "vifs/usb4-tbt3-hub.xml", 2.0},
    {"suites/TBT3Configuration.daduvuvi", "benches/tbt3-device.json", "vifs/usb4-tbt3-device.xml", 2.0},
    {"suites/Summary.daduvuvi", "benches/summary.json", "vifs/usb4-summary-device.xml", 1.0},
};

double Seconds(Wall::duration length)
{
    return std::chrono::duration<double>(length).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One whole suite run in a home of its own; its wall time in seconds.
double RunSuite(const SuiteOnBench& run, double scale, const fs::path& home)
{
    fs::create_directories(home / "Documents");
    fs::create_directories(home / ".config" / "Norvane");
    std::ofstream(home / ".config" / "Norvane" / "benchcmd.conf") << "[Installed]\nbenchcmd=1\n";
    const std::string command = "cd '" + kBin.string() + "' && env -u MP_EXPLICIT HOME='" + home.string() +
                                "' XDG_CONFIG_HOME='" + home.string() + "/.config' XDG_DATA_HOME='" + home.string() +
                                "/.local/share' ZEL_TIME_SCALE=" + std::to_string(static_cast<long>(scale)) +
                                " ZEL_BENCH=" + run.bench + " ./benchcmd -app benchcmd -ts " + run.suite + " -vif " +
                                run.vif + " < /dev/null > '" + (home / "console.txt").string() + "' 2>&1";
    const auto start = Wall::now();
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("benchcmd failed; see " + (home / "console.txt").string());
    return Seconds(Wall::now() - start);
}

// The process clock scaled as benchcmd's is, adding up the wall time its sleeps take (a scaled
// wait of a microsecond costs the system's timer slack, which is the waits' cost, not the reads').
class Tbt3SleepTimingClock : public ScaledClock
{
public:
    Tbt3SleepTimingClock() : ScaledClock(static_cast<std::uint32_t>(kScale)) {}
    void sleep_for(duration length) override
    {
        const auto start = Wall::now();
        ScaledClock::sleep_for(length);
        m_Slept += (Wall::now() - start).count();
    }
    Wall::duration slept() const { return Wall::duration(m_Slept.load()); }

private:
    std::atomic<Wall::duration::rep> m_Slept{0};
};

struct FlashFigures
{
    double wordSeconds = 0;  // one word, the wall time of its sleeps taken out
    std::size_t accesses = 0; // configuration-space requests per word
    double bareSeconds = 0;   // that many bare reads
};

FlashFigures MeasureFlashWord()
{
    Tbt3SleepTimingClock clock;
    ClockOverride installed(clock);
    ScopedBench bench(BenchFile::Read((kBin / "benches" / "tbt3-hub.json").string()).buildUnique());
    InitUsb4Helper(nullptr, RUNNING_TEST_SUITE_INIT);
    if (HALInit(0) != TEST_STATUS_PASS)
        throw std::runtime_error("HALInit failed on the bench");
    HALWriteDwordToUSB4ConfigSpace(kFlashRouter, 0, "DEVICE", 2, 1, nullptr);
    HALWriteDwordWithMaskToUSB4ConfigSpace(kFlashRouter, 0, "DEVICE", 3, 0x80000000, 0x80000000, false);
    FlashFigures figures;
    {
        CBitBanging flash(kFlashRouter);
        const std::uint64_t mark = bench->events().mark();
        const Wall::duration sleptBefore = clock.slept();
        const auto start = Wall::now();
        for (int word = 0; word < kFlashWords; ++word)
            if ((flash.readFlashMemory(0x148) & 0xFF) != 0x01)
                throw std::runtime_error("the conforming flash does not hold 01h at 148h");
        const double wall = Seconds(Wall::now() - start);
        const double waits = Seconds(clock.slept() - sleptBefore);
        figures.wordSeconds = (wall - waits) / kFlashWords;
        figures.accesses = bench->events()
                               .select(
                                   [](const BenchEvent& event) {
                                       return event.kind == BenchEventKind::Packet &&
                                              event.direction == PacketDirection::Downstream;
                                   },
                                   mark)
                               .size() /
                           kFlashWords;
    }
    const auto start = Wall::now();
    for (std::size_t i = 0; i < figures.accesses; ++i) {
        unsigned value = 0;
        HALReadDwordFromUSB4ConfigurationSpace(kFlashRouter, 0, "DEVICE", 0, &value, PASSIVE_PROCESS,
                                               EXERCISER_NO_DELAY);
    }
    figures.bareSeconds = Seconds(Wall::now() - start);
    HALRelease();
    CAppState::RemoveHelper();
    return figures;
}

} // namespace

int main()
{
    const fs::path sandbox = benchtest::SandboxHome();
    try {
        benchtest::CapturedAppState state("Tbt3Bench");
        for (const SuiteOnBench& run : kTbt3Suites) {
            std::vector<double> normal, fast;
            for (int i = 0; i < kRuns; ++i) {
                const std::string tag = std::string(run.bench).substr(8) + std::to_string(i);
                normal.push_back(RunSuite(run, kScale, sandbox / ("normal-" + tag)));
                fast.push_back(RunSuite(run, kFastScale, sandbox / ("fast-" + tag)));
            }
            const double wall = Median(normal);
            const double wallFast = Median(fast);
            // wall = rest + waits / scale, at both scales.
            const double waitsBench = std::max(0.0, (wall - wallFast) / (1.0 / kScale - 1.0 / kFastScale));
            const double waitsReal = waitsBench / kScale;
            std::printf("%s on %s (medians of %d runs):\n", run.suite, run.bench, kRuns);
            std::printf("  wall: %.3f s at %.0f, %.3f s at %.0f\n", wall, kScale, wallFast, kFastScale);
            std::printf("  prescribed waits: %.3f s of bench time, %.3f s of wall time at %.0f\n", waitsBench,
                        waitsReal, kScale);
            std::printf("  overhead: %.3f s (target <= %.0f)\n", wall - waitsReal, run.overheadTarget);
        }
        const FlashFigures flash = MeasureFlashWord();
        std::printf("flash word by bit banging (its sleeps taken out): %.1f us, %zu configuration-space accesses\n",
                    flash.wordSeconds * 1e6, flash.accesses);
        std::printf("as many bare configuration-space reads: %.1f us\n", flash.bareSeconds * 1e6);
        std::printf("ratio: %.2f (target <= 1.5)\n", flash.wordSeconds / flash.bareSeconds);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "tbt3_bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
