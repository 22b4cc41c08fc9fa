// timesync_bench: the chapter 7 suite through benchcmd on its conforming
// benches (one per set-up shape, each with the test-data copy of the suite
// that holds its tests), all on the stepped clock, beside its floor measured
// in this process: the configuration-space accesses the same tests make on
// the same bench files (counted in the bench's event log), each timed as one
// bare HAL read. On the stepped clock the prescribed waits take no wall time.
// The time calculations run the stand-in program each time; the runs it makes
// and one bare run of it, timed here, are reported beside the ratio.
// Prints each shape's figures, the totals and "ratio:" (target <= 3).
#include "BenchRequests.h"
#include "CapturedAppState.h"
#include "OperatorAnsweredPrompts.h"
#include "SandboxHome.h"

#include "benchsim/Bench.h"
#include "benchsim/file/BenchFile.h"
#include "conformkit/state/AppSettings.h"
#include "conformkit/state/AppState.h"
#include "fabrictests/timesync/TimeSyncTests.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALInit.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/TimeScale.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Wall = std::chrono::steady_clock;

constexpr int kRuns = 3;
constexpr int kBareReads = 2000;
const fs::path kBin = fs::read_symlink("/proc/self/exe").parent_path();

struct Shape
{
    const char* bench;
    const char* suite;
    std::vector<bool (*)()> tests;
};

// The tests of each test-data suite, in its order.
const std::vector<Shape>& Shapes()
{
    static const std::vector<Shape> shapes = {
        {"time-sync",
         "TimeSync1Hop",
         {[] { return TD_7_1_HostSinglePortBiDirectionalHiFiModeTest(0); },
          [] { return TD_7_2_HostSinglePortUniDirectionalHiFiModeTest(0); },
          [] { return TD_7_3_HostSinglePortUniDirectionalLowResModeTest(0); },
          [] { return TD_7_4_HostSinglePortTMUModeChangeTest(0); },
          [] { return TD_7_5_HostSinglePortFutureTimePosting15DaysTest(0); },
          [] { return TD_7_6_HostSinglePortFutureTimePosting1HourTest(0); },
          [] { return TD_7_101_HostSinglePortEnhancedUniDirectionalHiFiModeTest(0); },
          TD_7_35_DeviceBiDirectionalHiFiMode2ndHopTest, TD_7_36_DeviceUniDirectionalHiFiMode2ndHopTest,
          TD_7_37_DeviceUniDirectionalLowResMode2ndHopTest, TD_7_39_DeviceImmediateTimePosting15DaysTest,
          TD_7_40_DeviceImmediateTimePosting1HourTest, TD_7_41_DeviceFutureTimePosting15DaysTest,
          TD_7_42_DeviceFutureTimePosting1HourTest, TD_7_108_DeviceEnhancedUniDirectionalHiFiMode2ndHopTest}},
        {"time-sync-multi-port",
         "TimeSyncMultiPort",
         {[] { return TD_7_11_HostMultiPortBiDirectionalHiFiModeTest(0); },
          [] { return TD_7_12_HostMultiPortUniDirectionalHiFiModeTest(0); },
          [] { return TD_7_13_HostMultiPortUniDirectionalLowResModeTest(0); },
          [] { return TD_7_14_HostMultiPortTMUModeChangeTest(0); },
          [] { return TD_7_15_HostMultiPortFutureTimePosting15DaysTest(0); },
          [] { return TD_7_16_HostMultiPortFutureTimePosting1HourTest(0); },
          [] { return TD_7_103_HostMultiPortEnhancedUniDirectionalHiFiModeTest(0); }}},
        {"time-sync-2nd-hop",
         "TimeSync2Hop",
         {TD_7_18_HubBiDirectionalHiFiMode2ndHopUFPTest, TD_7_19_HubBiDirectionalHiFiMode2ndHopDFPTest,
          TD_7_20_HubUniDirectionalHiFiMode2ndHopUFPTest, TD_7_21_HubUniDirectionalHiFiMode2ndHopDFPTest,
          TD_7_22_HubUniDirectionalLowResMode2ndHopUFPTest, TD_7_23_HubUniDirectionalLowResMode2ndHopDFPTest,
          TD_7_26_HubTMUModeChangeUFPTest, TD_7_27_HubTMUModeChangeDFPTest, TD_7_28_HubImmediateTimePosting15DaysTest,
          TD_7_29_HubImmediateTimePosting1HourTest, TD_7_30_HubFutureTimePosting15DaysTest,
          TD_7_31_HubFutureTimePosting1HourTest, TD_7_104_HubEnhancedUniDirectionalHiFiMode2ndHopUFPTest,
          TD_7_105_HubEnhancedUniDirectionalHiFiMode2ndHopDFPTest, TD_7_38_DeviceUniDirectionalHiFiMode3rdHopTest,
          TD_7_110_DeviceEnhancedUniDirectionalHiFiMode3rdHopTest}},
        {"time-sync-3rd-hop", "TimeSync3Hop", {TD_7_24_HubHiFiMode3rdHopUFPTest, TD_7_25_HubHiFiMode3rdHopDFPTest}},
    };
    return shapes;
}

double Seconds(Wall::duration length)
{
    return std::chrono::duration<double>(length).count();
}

std::string TimeCalcFolder(const Shape& shape)
{
    return "tools/timecalc/" + std::string(shape.bench) + "/";
}

// One whole suite run through benchcmd in a home of its own; its wall time in seconds.
double RunSuite(const Shape& shape, const fs::path& home)
{
    fs::create_directories(home / "Documents");
    fs::create_directories(home / ".config" / "Norvane");
    std::ofstream(home / ".config" / "Norvane" / "benchcmd.conf")
        << "[General]\nTimeCalcFolder=" << TimeCalcFolder(shape) << "\n\n[Installed]\nbenchcmd=1\n";
    const std::string command = "cd '" + kBin.string() + "' && env -u MP_EXPLICIT -u ZEL_TIME_SCALE HOME='" +
                                home.string() + "' XDG_CONFIG_HOME='" + home.string() + "/.config' XDG_DATA_HOME='" +
                                home.string() + "/.local/share' PATH='" + (kBin / "tools").string() + ":" +
                                std::getenv("PATH") + "' ZEL_BENCH=benches/" + shape.bench +
                                ".json ./benchcmd -app benchcmd -ts suites/testdata/" + shape.suite +
                                ".daduvuvi < /dev/null > '" + (home / "console.txt").string() + "' 2>&1";
    const auto start = Wall::now();
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("benchcmd failed; see " + (home / "console.txt").string());
    return Seconds(Wall::now() - start);
}

struct Floor
{
    std::size_t accesses = 0;
    std::size_t standInRuns = 0;
    // The tests run here, without benchcmd.
    double seconds = 0;
};

// The accesses the shape's tests make, run here on the same bench file, and their stand-in runs.
Floor MeasureShape(const Shape& shape, const fs::path& timeCalc, benchtest::CapturedAppState& state)
{
    const std::string file = (kBin / "benches" / (std::string(shape.bench) + ".json")).string();
    setenv("ZEL_BENCH", file.c_str(), 1);
    CAppState::AppSettings()->UpdateRuntimeValue("TimeCalcFolder", (timeCalc / shape.bench).string() + "/");
    fs::create_directories(timeCalc / shape.bench);
    ScopedBench bench(BenchFile::Read(file).buildUnique());
    Clock::sleep_for(std::chrono::seconds(1)); // the links train
    InitUsb4Helper(nullptr, RUNNING_TEST_SUITE_INIT);
    if (HALInit(0) != TEST_STATUS_PASS)
        throw std::runtime_error(std::string("HALInit failed on ") + shape.bench);
    const std::uint64_t mark = bench->events().mark();
    const auto start = Wall::now();
    for (bool (*test)() : shape.tests)
        test();
    Floor floor;
    floor.seconds = Seconds(Wall::now() - start);
    floor.accesses = benchtest::RequestsSince(*bench, mark);
    floor.standInRuns = state.Count("Running application: tmu_fpga.bat");
    state.Clear();
    HALRelease();
    CAppState::RemoveHelper();
    return floor;
}

// One run of the time-calculation stand-in as the tests start it, through the shell.
double StandInRunSeconds(const fs::path& folder)
{
    fs::create_directories(folder);
    const std::string command = "cd '" + folder.string() + "' && ZEL_BENCH='" +
                                (kBin / "benches" / "time-sync.json").string() + "' tmu_fpga.bat PA 2> /dev/null";
    std::vector<double> runs;
    for (int i = 0; i < 10; ++i) {
        const auto start = Wall::now();
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error("the time-calculation stand-in failed");
        runs.push_back(Seconds(Wall::now() - start));
    }
    return benchtest::Median(runs);
}

// One bare HAL read of the host router, on the last shape's bench.
double BareReadSeconds()
{
    ScopedBench bench(BenchFile::Read((kBin / "benches" / "time-sync.json").string()).buildUnique());
    Clock::sleep_for(std::chrono::seconds(1));
    InitUsb4Helper(nullptr, RUNNING_TEST_SUITE_INIT);
    if (HALInit(0) != TEST_STATUS_PASS)
        throw std::runtime_error("HALInit failed on the bare-read bench");
    std::vector<double> reads;
    for (int i = 0; i < kBareReads; ++i) {
        unsigned value = 0;
        const auto start = Wall::now();
        HALReadDwordFromUSB4ConfigurationSpace("0 0 0 0 0 0 1", 0, "DEVICE", static_cast<unsigned short>(i % 8), &value,
                                               PASSIVE_PROCESS, EXERCISER_NO_DELAY);
        reads.push_back(Seconds(Wall::now() - start));
    }
    HALRelease();
    CAppState::RemoveHelper();
    return benchtest::Median(reads);
}

} // namespace

int main()
{
    const fs::path sandbox = benchtest::SandboxHome();
    try {
        InstallSteppedClock();
        benchtest::CapturedAppState state("TimeSyncBench");
        benchtest::InstallOperatorAnsweredPrompts();
        const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
        setenv("PATH", ((kBin / "tools").string() + ":" + path).c_str(), 1);
        Floor total;
        std::vector<Floor> floors;
        for (const Shape& shape : Shapes()) {
            floors.push_back(MeasureShape(shape, sandbox / "timecalc", state));
            total.accesses += floors.back().accesses;
            total.standInRuns += floors.back().standInRuns;
        }
        const double bareRead = BareReadSeconds();
        const double standInRun = StandInRunSeconds(sandbox / "standin");
        double wall = 0;
        std::printf("Chapter 7 suite through benchcmd on its conforming benches, stepped clock (median of %d runs):\n",
                    kRuns);
        for (std::size_t i = 0; i < Shapes().size(); ++i) {
            const Shape& shape = Shapes()[i];
            std::vector<double> walls;
            for (int run = 0; run < kRuns; ++run)
                walls.push_back(RunSuite(shape, sandbox / (std::string(shape.bench) + std::to_string(run))));
            const double median = benchtest::Median(walls);
            wall += median;
            std::printf("  %-22s %2zu tests %8.3f s wall (%.3f s run here), %7zu accesses, %3zu stand-in runs\n",
                        shape.bench, shape.tests.size(), median, floors[i].seconds, floors[i].accesses,
                        floors[i].standInRuns);
        }
        const double floor = static_cast<double>(total.accesses) * bareRead;
        const double standIn = static_cast<double>(total.standInRuns) * standInRun;
        std::printf("  wall time:          %8.3f s\n", wall);
        std::printf("  bench accesses:     %8zu, each as one bare HAL read of %.1f us\n", total.accesses,
                    bareRead * 1e6);
        std::printf("  floor:              %8.3f s\n", floor);
        std::printf("  stand-in runs:      %8zu, each %.1f ms bare: %.3f s\n", total.standInRuns, standInRun * 1e3,
                    standIn);
        std::printf("  beyond the stand-in: ratio %.2f\n", (wall - standIn) / floor);
        std::printf("ratio: %.2f (target <= 3)\n", wall / floor);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "timesync_bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
