// tbt3_bench: the two TBT3 suites and the summaries through benchcmd on their
// conforming benches (TBT3LogicalLayer on tbt3-hub.json, TBT3Configuration on
// tbt3-device.json, Summary on summary.json), each run held to the verdicts of
// its suite's row for that bench in the expectations list. A suite's wall time
// splits into the waits the tests prescribe and the rest (SuiteTiming.h); the
// three benches ask for the stepped clock, which wins over every time scale, so
// their waits take no wall time and the rest is the whole (target <= 2 s, the
// summaries <= 1 s). Then one flash word read by bit banging against
// as many bare configuration-space reads as it makes, the wall time of its
// waits taken out (ratio target <= 1.5).
#include "CapturedAppState.h"
#include "MatrixRowCheck.h"
#include "SandboxHome.h"
#include "SuiteTiming.h"

#include "benchsim/Bench.h"
#include "benchsim/EventLog.h"
#include "benchsim/file/BenchFile.h"
#include "conformkit/state/AppState.h"
#include "fabrictests/tbt3/BitBanging.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALInit.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/Clock.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;
using Wall = std::chrono::steady_clock;

constexpr double kScale = 1000.0;
constexpr int kRuns = 3;
constexpr int kFlashWords = 20;
const fs::path kBin = fs::read_symlink("/proc/self/exe").parent_path();
constexpr const char* kFlashRouter = "0 0 0 0 0 0 1";

struct SuiteOnBench
{
    const char* suite;
    const char* bench;
    const char* vif;
    const char* list; // its expectations list
    double targetSeconds;
};
constexpr SuiteOnBench kTbt3Suites[] = {
    {"suites/TBT3LogicalLayer.daduvuvi", "benches/tbt3-hub.json", "vifs/usb4-tbt3-hub.xml",
     "benches/expectations/tbt3-logical-layer.json", 2.0},
    {"suites/TBT3Configuration.daduvuvi", "benches/tbt3-device.json", "vifs/usb4-tbt3-device.xml",
     "benches/expectations/tbt3-configuration.json", 2.0},
    {"suites/Summary.daduvuvi", "benches/summary.json", "vifs/usb4-summary-device.xml",
     "benches/expectations/summary.json", 1.0},
};

double Seconds(Wall::duration length)
{
    return std::chrono::duration<double>(length).count();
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
    benchtest::SandboxHome();
    try {
        for (const SuiteOnBench& run : kTbt3Suites) {
            SuiteTiming timing{run.bench, run.vif, SuiteFile(kBin, run.suite)};
            timing.check = MatrixRowCheck(kBin, run.list, run.suite, timing);
            PrintSuiteFigures(run.bench, run.suite, kRuns, MeasureSuite(kBin, timing, kRuns), run.targetSeconds);
        }
        benchtest::CapturedAppState state("Tbt3Bench");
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
