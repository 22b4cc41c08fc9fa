// timesync_bench: the chapter 7 suite through benchcmd on its conforming
// benches (one per set-up shape, each with the test-data copy of the suite
// that holds its tests), all on the stepped clock, beside its floor measured
// in this process: the configuration-space accesses the same tests make on
// the same bench files (counted in the bench's event log), each timed as one
// bare HAL read. On the stepped clock the prescribed waits take no wall time.
// The time calculations start the stand-in program each time; to show its
// share, each suite run is paired with one whose stand-in is a stub that only
// copies the dump the real one wrote for the same bench and capture.
// Prints each shape's figures, the totals and "ratio:" (target <= 3).
#include "BenchRequests.h"
#include "CapturedAppState.h"
#include "OperatorAnsweredPrompts.h"
#include "SandboxHome.h"

#include "benchsim/Bench.h"
#include "benchsim/file/BenchFile.h"
#include "benchsim/operator/OperatorActions.h"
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
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;
using Wall = std::chrono::steady_clock;

constexpr int kRuns = 3;
constexpr int kBareReads = 2000;
const fs::path kBin = fs::read_symlink("/proc/self/exe").parent_path();

// The suite's prompt that has the operator move the analyzer into the link
// of the named device router, before the test of that index.
struct Recabling
{
    std::size_t beforeTest = 0;
    const char* device = nullptr;
};

struct Shape
{
    const char* bench;
    const char* suite;
    std::vector<bool (*)()> tests;
    Recabling recabling{};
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
         {TD_7_18_HubBiDirectionalHiFiMode2ndHopUFPTest, TD_7_20_HubUniDirectionalHiFiMode2ndHopUFPTest,
          TD_7_22_HubUniDirectionalLowResMode2ndHopUFPTest, TD_7_26_HubTMUModeChangeUFPTest,
          TD_7_28_HubImmediateTimePosting15DaysTest, TD_7_29_HubImmediateTimePosting1HourTest,
          TD_7_30_HubFutureTimePosting15DaysTest, TD_7_31_HubFutureTimePosting1HourTest,
          TD_7_104_HubEnhancedUniDirectionalHiFiMode2ndHopUFPTest, TD_7_19_HubBiDirectionalHiFiMode2ndHopDFPTest,
          TD_7_21_HubUniDirectionalHiFiMode2ndHopDFPTest, TD_7_23_HubUniDirectionalLowResMode2ndHopDFPTest,
          TD_7_27_HubTMUModeChangeDFPTest, TD_7_105_HubEnhancedUniDirectionalHiFiMode2ndHopDFPTest,
          TD_7_38_DeviceUniDirectionalHiFiMode3rdHopTest, TD_7_110_DeviceEnhancedUniDirectionalHiFiMode3rdHopTest},
         {9, "Time-sync device"}},
        {"time-sync-3rd-hop",
         "TimeSync3Hop",
         {TD_7_24_HubHiFiMode3rdHopUFPTest, TD_7_25_HubHiFiMode3rdHopDFPTest},
         {1, "Time-sync device 2"}},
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

double CpuSecondsOfChildren()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A suite run's wall time and the processor time it took (benchcmd and the programs it ran), in
// seconds: on a loaded machine the wall time also holds the time others had the processor.
struct RunTime
{
    double wall = 0;
    double cpu = 0;
};

// One whole suite run through benchcmd in a home of its own, its programs found first in `tools`.
RunTime RunSuite(const Shape& shape, const fs::path& home, const fs::path& tools)
{
    fs::create_directories(home / "Documents");
    fs::create_directories(home / ".config" / "Norvane");
    std::ofstream(home / ".config" / "Norvane" / "benchcmd.conf")
        << "[General]\nTimeCalcFolder=" << TimeCalcFolder(shape) << "\n\n[Installed]\nbenchcmd=1\n";
    const std::string command = "cd '" + kBin.string() + "' && env -u MP_EXPLICIT -u ZEL_TIME_SCALE HOME='" +
                                home.string() + "' XDG_CONFIG_HOME='" + home.string() + "/.config' XDG_DATA_HOME='" +
                                home.string() + "/.local/share' PATH='" + tools.string() + ":" +
                                std::getenv("PATH") + "' ZEL_BENCH=benches/" + shape.bench +
                                ".json ./benchcmd -app benchcmd -ts suites/testdata/" + shape.suite +
                                ".daduvuvi < /dev/null > '" + (home / "console.txt").string() + "' 2>&1";
    const double cpu = CpuSecondsOfChildren();
    const auto start = Wall::now();
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("benchcmd failed; see " + (home / "console.txt").string());
    return {Seconds(Wall::now() - start), CpuSecondsOfChildren() - cpu};
}

// The counts of passed and failed tests a suite run's console ends with.
std::string SuiteResults(const fs::path& home)
{
    std::ifstream console(home / "console.txt");
    std::string line;
    while (std::getline(console, line))
        if (line.find("TEST RESULTS:") != std::string::npos && std::getline(console, line))
            return line;
    throw std::runtime_error("no test results in " + (home / "console.txt").string());
}

// The medians of a shape's runs, summed over the shapes.
struct RunTimes
{
    std::vector<double> walls;
    std::vector<double> cpus;
    void add(const RunTime& run)
    {
        walls.push_back(run.wall);
        cpus.push_back(run.cpu);
    }
    RunTime median() const { return {benchtest::Median(walls), benchtest::Median(cpus)}; }
};

constexpr const char* kCaptures[] = {"PA", "PB", "TDIFF"};

// A stub stand-in for the shape's bench: the real one's dump of each capture, copied.
fs::path StubStandIn(const Shape& shape, const fs::path& folder)
{
    const fs::path stub = folder / shape.bench;
    fs::create_directories(stub);
    const std::string bench = (kBin / "benches" / (std::string(shape.bench) + ".json")).string();
    for (const char* capture : kCaptures) {
        const std::string command = "cd '" + stub.string() + "' && ZEL_BENCH='" + bench + "' '" +
                                    (kBin / "tools" / "tmu_fpga.bat").string() + "' " + capture +
                                    " 2> /dev/null && mv dump.txt " + capture + ".txt";
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error(std::string("the time-calculation stand-in failed on ") + shape.bench);
    }
    const fs::path script = stub / "tmu_fpga.bat";
    std::ofstream(script) << "#!/bin/sh\nexec cp '" << stub.string() << "/'\"$1\".txt dump.txt\n";
    fs::permissions(script, fs::perms::owner_exec, fs::perm_options::add);
    return stub;
}

struct Floor
{
    std::size_t accesses = 0;
    std::size_t standInRuns = 0;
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
    for (std::size_t i = 0; i < shape.tests.size(); ++i) {
        if (shape.recabling.device != nullptr && i == shape.recabling.beforeTest) {
            const std::string action = "analyzer";
            const std::map<std::string, std::string> arguments{{"device", shape.recabling.device}};
            const std::vector<std::string> captures;
            bench->attachment<OperatorActions>().run({action, action, arguments, captures});
        }
        shape.tests[i]();
    }
    Floor floor;
    floor.accesses = benchtest::RequestsSince(*bench, mark);
    floor.standInRuns = state.Count("Running application: tmu_fpga.bat");
    state.Clear();
    HALRelease();
    CAppState::RemoveHelper();
    return floor;
}

// One bare HAL read of the host router (the median of many), on the first shape's bench.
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
        // Bare reads are timed between the suite runs too, as the load on the machine changes.
        std::vector<double> bareReads;
        RunTime suiteRun;
        RunTime stubRun;
        std::printf("Chapter 7 suite through benchcmd on its conforming benches, stepped clock (median of %d runs):\n",
                    kRuns);
        for (std::size_t i = 0; i < Shapes().size(); ++i) {
            const Shape& shape = Shapes()[i];
            const fs::path stub = StubStandIn(shape, sandbox / "stub");
            RunTimes runs;
            RunTimes stubRuns;
            // Paired runs, so that both see the same load.
            for (int run = 0; run < kRuns; ++run) {
                const std::string name = shape.bench + std::to_string(run);
                runs.add(RunSuite(shape, sandbox / name, kBin / "tools"));
                stubRuns.add(RunSuite(shape, sandbox / (name + "-stub"), stub));
                if (SuiteResults(sandbox / name) != SuiteResults(sandbox / (name + "-stub")))
                    throw std::runtime_error(std::string("the stub stand-in changed the verdicts on ") + shape.bench);
                bareReads.push_back(BareReadSeconds());
            }
            const RunTime median = runs.median();
            const RunTime stubMedian = stubRuns.median();
            suiteRun.wall += median.wall;
            suiteRun.cpu += median.cpu;
            stubRun.wall += stubMedian.wall;
            stubRun.cpu += stubMedian.cpu;
            std::printf("  %-22s %2zu tests %7.3f s wall, %6.3f s processor (stub stand-in %.3f s, %.3f s), %6zu "
                        "accesses, %2zu stand-in runs\n",
                        shape.bench, shape.tests.size(), median.wall, median.cpu, stubMedian.wall, stubMedian.cpu,
                        floors[i].accesses, floors[i].standInRuns);
        }
        const double bareRead = benchtest::Median(bareReads);
        const double floor = static_cast<double>(total.accesses) * bareRead;
        const double wall = suiteRun.wall;
        std::printf("  wall time:          %8.3f s (processor %.3f s)\n", wall, suiteRun.cpu);
        std::printf("  bench accesses:     %8zu, each as one bare HAL read of %.1f us\n", total.accesses,
                    bareRead * 1e6);
        std::printf("  floor:              %8.3f s\n", floor);
        std::printf("  stand-in runs:      %8zu, their share of the wall time %.3f s (%.1f ms each)\n",
                    total.standInRuns, wall - stubRun.wall, (wall - stubRun.wall) * 1e3 / double(total.standInRuns));
        std::printf("  with the stub stand-in: %.3f s wall, ratio %.2f; %.3f s processor, ratio %.2f\n", stubRun.wall,
                    stubRun.wall / floor, stubRun.cpu, stubRun.cpu / floor);
        std::printf("  processor time, ratio %.2f\n", suiteRun.cpu / floor);
        std::printf("ratio: %.2f (target <= 3)\n", wall / floor);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "timesync_bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
