#include "ChapterBench.h"

#include "CapturedAppState.h"
#include "OperatorAnsweredPrompts.h"
#include "SandboxHome.h"

#include "benchsim/Bench.h"
#include "benchsim/EventLog.h"
#include "benchsim/file/BenchFile.h"
#include "conformkit/state/AppSettings.h"
#include "conformkit/state/AppState.h"
#include "conformkit/xml/XmlPlatform.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALInit.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "tracelink/vendor/AnalyzerSettings.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace chapterbench {

namespace {

namespace fs = std::filesystem;
using Wall = std::chrono::steady_clock;

constexpr int kRuns = 5;
constexpr int kBareReads = 2000;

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

double Seconds(Wall::duration length) { return std::chrono::duration<double>(length).count(); }

// One whole suite run in a home of its own; its wall time in seconds.
double RunSuite(const SuiteRun& run, const fs::path& home)
{
    fs::create_directories(home / "Documents");
    fs::create_directories(home / ".config" / "Norvane");
    std::ofstream(home / ".config" / "Norvane" / "benchcmd.conf") << "[Installed]\nbenchcmd=1\n";
    const std::string vif = run.vif.empty() ? std::string() : " -vif " + run.vif;
    const std::string command = "cd '" + ProgramFolder().string() + "' && env -u MP_EXPLICIT HOME='" + home.string() +
                                "' XDG_CONFIG_HOME='" + home.string() + "/.config' XDG_DATA_HOME='" + home.string() +
                                "/.local/share' ZEL_TIME_SCALE=" + std::to_string(kScale) + " ZEL_BENCH=" + run.bench +
                                " ./benchcmd -app benchcmd -ts " + run.suite + vif + " < /dev/null > '" +
                                (home / "console.txt").string() + "' 2>&1";
    const auto start = Wall::now();
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("benchcmd failed; see " + (home / "console.txt").string());
    return Seconds(Wall::now() - start);
}

double BareHalReadSeconds()
{
    std::vector<double> reads;
    for (int i = 0; i < kBareReads; ++i) {
        unsigned value = 0;
        const auto start = Wall::now();
        HALReadDwordFromUSB4ConfigurationSpace("0 0 0 0 0 0 1", 0, "DEVICE", 0, &value, PASSIVE_PROCESS,
                                               EXERCISER_NO_DELAY);
        reads.push_back(Seconds(Wall::now() - start));
    }
    std::sort(reads.begin(), reads.end());
    return reads[reads.size() / 2];
}

} // namespace

fs::path ProgramFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

Floor MeasureFloor(const SuiteRun& run, const std::function<void()>& suite)
{
    CAppState::AppSettings()->UpdateAbsoluteAppSetting(analyzersettings::AbsoluteKey(analyzersettings::kAnalyzerDelay),
                                                       "0");
    SleepCountingClock clock;
    ClockOverride installed(clock);
    ScopedBench bench(BenchFile::Read((ProgramFolder() / run.bench).string()).buildUnique());
    InitUsb4Helper(nullptr, RUNNING_TEST_SUITE_INIT);
    if (HALInit(0) != TEST_STATUS_PASS)
        throw std::runtime_error("HALInit failed on the bench");
    const std::uint64_t mark = bench->events().mark();
    const Clock::duration sleptBefore = clock.slept();
    suite();
    Floor floor;
    floor.waits = clock.slept() - sleptBefore;
    floor.stepped = bench->stepped();
    floor.accesses = bench->events()
                         .select(
                             [](const BenchEvent& event) {
                                 return event.kind == BenchEventKind::Packet &&
                                        event.direction == PacketDirection::Downstream && event.address == 0;
                             },
                             mark)
                         .size();
    floor.bareReadSeconds = BareHalReadSeconds();
    HALRelease();
    CAppState::RemoveHelper();
    return floor;
}

int Main(const SuiteRun& run, const std::function<Floor()>& measureFloor)
{
    const fs::path sandbox = benchtest::SandboxHome();
    try {
        benchtest::CapturedAppState state(run.name.c_str());
        CXmlPlatformScope xml;
        benchtest::InstallOperatorAnsweredPrompts();
        const Floor floor = measureFloor();
        std::vector<double> walls;
        for (int i = 0; i < kRuns; ++i)
            walls.push_back(RunSuite(run, sandbox / ("run" + std::to_string(i))));
        std::sort(walls.begin(), walls.end());
        const double wall = walls[walls.size() / 2];
        const double waits = floor.stepped ? 0.0 : Seconds(floor.waits) / kScale;
        const double floorSeconds = waits + static_cast<double>(floor.accesses) * floor.bareReadSeconds;
        if (floor.stepped)
            std::printf("%s on %s, on the stepped clock it asks for (median of %d runs):\n", run.suite.c_str(),
                        run.bench.c_str(), kRuns);
        else
            std::printf("%s on %s at ZEL_TIME_SCALE=%u (median of %d runs):\n", run.suite.c_str(),
                        run.bench.c_str(), kScale, kRuns);
        std::printf("  wall time:          %8.3f s\n", wall);
        std::printf("  prescribed waits:   %8.3f s (%.1f s of clock time, %s)\n", waits, Seconds(floor.waits),
                    floor.stepped ? "passed at once" : "scaled");
        std::printf("  bench accesses:     %8zu, each as one bare HAL read of %.1f us\n", floor.accesses,
                    floor.bareReadSeconds * 1e6);
        std::printf("  floor:              %8.3f s\n", floorSeconds);
        std::printf("  beyond the waits:   %8.3f s (target <= %g s)\n", wall - waits, run.targetBeyondWaits);
        std::printf("ratio: %.2f\n", wall / floorSeconds);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s: %s\n", run.name.c_str(), failure.what());
        return 1;
    }
    return 0;
}

} // namespace chapterbench
