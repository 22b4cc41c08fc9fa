#include "InProcessFloor.h"

#include "CapturedAppState.h"
#include "OperatorAnsweredPrompts.h"
#include "SandboxHome.h"
#include "WorkingDirectory.h"

#include "benchsim/file/BenchFile.h"
#include "conformkit/state/AppSettings.h"
#include "conformkit/state/AppState.h"
#include "conformkit/vif/VendorInfoFile.h"
#include "conformkit/xml/XmlPlatform.h"
#include "fabricsvc/hal/HALInit.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "tracelink/vendor/AnalyzerSettings.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>

namespace inprocessfloor {

namespace fs = std::filesystem;

Floor MeasureInProcess(const fs::path& programs, const char* bench, const char* vif,
                       const std::function<void(CVendorInfoFile*)>& run)
{
    ScratchFolder folder;
    fs::create_directories(folder.Path() / kAnalyzerFiles);
    fs::copy(programs / kAnalyzerFiles, folder.Path() / kAnalyzerFiles);
    // The operator's answers name files below the programs' folder.
    for (const char* below : {"tools", "vifs"})
        fs::create_directory_symlink(programs / below, folder.Path() / below);
    std::unique_ptr<CVendorInfoFile> file;
    if (vif != nullptr) {
        ScopedWorkingDirectory inPrograms(programs);
        file = std::make_unique<CVendorInfoFile>((programs / vif).string());
    }
    ScopedWorkingDirectory inFolder(folder.Path());
    CAppState::AppSettings()->UpdateAbsoluteAppSetting(analyzersettings::AbsoluteKey(analyzersettings::kAnalyzerDelay),
                                                       "0");
    SleepCountingClock clock;
    ClockOverride installed(clock);
    ScopedBench scoped(BenchFile::Read((programs / bench).string()).buildUnique());
    InitUsb4Helper(nullptr, RUNNING_TEST_SUITE_INIT);
    if (HALInit(0) != TEST_STATUS_PASS)
        throw std::runtime_error("HALInit failed on the bench");
    const std::uint64_t mark = scoped->events().mark();
    const Clock::duration sleptBefore = clock.slept();
    run(file.get());
    Floor floor;
    floor.waits = clock.slept() - sleptBefore;
    floor.stepped = scoped->stepped();
    floor.accesses = AccessesSince(*scoped, mark);
    floor.bareReadSeconds = BareReadSeconds();
    HALRelease();
    CAppState::RemoveHelper();
    return floor;
}

void ReportAgainstFloor(const fs::path& programs, const char* title, const SuiteTiming& timing, int runs,
                        const Floor& floor, double targetSeconds, const std::string& extra)
{
    std::vector<double> walls;
    for (int run = 0; run < runs; ++run) {
        const SuiteRun made = RunSuiteOnce(programs, timing, kScale, false);
        walls.push_back(made.seconds);
        if (walls.back() < 0)
            throw std::runtime_error(std::string("the suite did not reach its verdicts on ") + timing.bench + ": " +
                                     NotPassed(made));
    }
    const double wall = Median(walls);
    const double waits = floor.stepped ? 0.0 : Seconds(floor.waits) / kScale;
    const double floorSeconds = waits + static_cast<double>(floor.accesses) * floor.bareReadSeconds;
    if (floor.stepped)
        std::printf("%s, on the stepped clock it asks for (median of %d runs):\n", title, runs);
    else
        std::printf("%s at ZEL_TIME_SCALE=%u (median of %d runs):\n", title, kScale, runs);
    std::printf("  wall time:          %8.3f s\n", wall);
    std::printf("  prescribed waits:   %8.3f s (%.1f s of clock time, %s)\n", waits, Seconds(floor.waits),
                floor.stepped ? "passed at once" : "scaled");
    std::printf("  bench accesses:     %8zu, each as one bare HAL read of %.1f us\n", floor.accesses,
                floor.bareReadSeconds * 1e6);
    std::printf("  floor:              %8.3f s\n", floorSeconds);
    std::printf("  beyond the waits:   %8.3f s (target <= %g s)\n", wall - waits, targetSeconds);
    std::printf("%s", extra.c_str());
    std::printf("ratio: %.2f\n", wall / floorSeconds);
}

int RunChapterBenchmark(const char* name, const std::function<void()>& body)
{
    benchtest::SandboxHome();
    try {
        benchtest::CapturedAppState state(name);
        CXmlPlatformScope xml;
        benchtest::InstallOperatorAnsweredPrompts();
        body();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s: %s\n", name, failure.what());
        return 1;
    }
    return 0;
}

} // namespace inprocessfloor
