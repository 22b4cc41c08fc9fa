// exerciser_bench: the exerciser groups of chapters 4 and 5 through benchcmd, each on its
// conforming chapter bench: chapter 4's (TD 4.027 to 4.042, 4.052 on the DFP and UFP set-ups,
// TD 4.043 on the DFP set-up) and chapter 5's (TD 5.001 to 5.004, 5.009, 5.101, 5.102, 5.104).
// Each run of a group is held to the verdicts its suite's row for that bench in the expectations
// list gives the group's tests. A group's wall time splits into the waits the tests prescribe and
// the rest (SuiteTiming.h); both chapter benches ask for the stepped clock, which wins over every
// time scale: their waits take no wall time. The figure is the rest per exerciser run (target <=
// 40 ms), less the suite's own start and end (benchcmd and the bench starting, the suite's
// initialisation and clean-up: the same suite without its groups), which is no run's and which a
// group of few runs would otherwise carry mostly; it is printed shared out too. The ratio sets the
// wall time against its floor, the scaled waits plus every bench access the runs make (counted in
// a verbose run) timed as one bare HAL read. The processor time per run and the machine's load go
// beside it: on a shared machine the wall figure follows the load.
#include "MatrixRowCheck.h"
#include "SuiteTiming.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 3;
constexpr double kTargetPerRunMs = 40.0;
constexpr const char* kRunLine = "Starting exerciser ...";

// One chapter's exerciser group: its suite without the other groups.
struct ExerciserGroup
{
    const char* name;
    const char* bench;
    const char* suite;
    const char* group;
    std::vector<const char*> otherGroups;
    // The expectations list of the suite.
    const char* list;
};

const ExerciserGroup kGroups[] = {
    {"the chapter 4 exerciser group on DFP and UFP set-ups",
     "benches/logical-layer.json",
     "suites/LogicalLayer.daduvuvi",
     "<x:Group name=\"Logical layer errors injected by the exerciser\">",
     {"<x:Group name=\"Logical layer\">", "<x:Group name=\"Sideband and lane initialisation",
      "<x:Group name=\"Sideband command time-out", "<x:Group name=\"Lanes and disconnect of the host's port",
      "<x:Group name=\"Lanes of the device's upstream port", "<x:Group name=\"Low-power states with the exerciser"},
     "benches/expectations/logical-layer.json"},
    {"the chapter 5 exerciser group on DFP and UFP set-ups",
     "benches/transport-layer.json",
     "suites/TransportLayer.daduvuvi",
     "<x:Group name=\"Transport layer errors injected by the exerciser\">",
     {"<x:Group name=\"Transport layer recorded by the analyzer\">"},
     "benches/expectations/transport-layer.json"},
};

// The machine's load over the last minute: the wall figures grow with it, processor time hardly.
std::string LoadAverage()
{
    std::ifstream load("/proc/loadavg");
    std::string minute = "unknown";
    load >> minute;
    return minute;
}

// The suite's own start and end (benchcmd, the bench, the suite's initialisation and clean-up)
// beyond their waits: the same suite without any group.
double SuiteStartAndEnd(const fs::path& programs, const ExerciserGroup& group)
{
    std::vector<const char*> groups = group.otherGroups;
    groups.push_back(group.group);
    const SuiteTiming timing{group.bench, "vifs/usb4-sample.xml", SuiteWithoutGroups(programs, group.suite, groups),
                             "Test suite Completed!"};
    const SuiteFigures figures = MeasureSuite(programs, timing, kRuns);
    return figures.wall - figures.waitsReal;
}

void MeasureGroup(const fs::path& programs, const ExerciserGroup& group)
{
    SuiteTiming timing{group.bench, "vifs/usb4-sample.xml",
                       SuiteWithoutGroups(programs, group.suite, group.otherGroups)};
    timing.check = MatrixRowCheck(programs, group.list, group.suite, timing);
    const SuiteFigures figures = MeasureSuite(programs, timing, kRuns);
    const std::size_t runs = Occurrences(figures.verboseOutput, kRunLine);
    if (runs == 0)
        throw std::runtime_error(std::string("no exerciser run in ") + group.name);
    const double startAndEnd = SuiteStartAndEnd(programs, group);
    const double beyond = figures.wall - figures.waitsReal;
    const auto perRunMs = [runs](double seconds) { return seconds / static_cast<double>(runs) * 1000.0; };
    char line[400];
    std::snprintf(line, sizeof line,
                  "processor time per exerciser run: %.1f ms (load average %s)\n"
                  "suite start and end: %.3f s beyond their waits (the suite without its groups)\n"
                  "per exerciser run, the suite's start and end shared out: %.1f ms\n"
                  "per exerciser run: %.1f ms beyond the waits and the suite's start and end, %zu runs (target <= %.0f)",
                  perRunMs(figures.cpu), LoadAverage().c_str(), startAndEnd, perRunMs(beyond),
                  perRunMs(beyond - startAndEnd), runs, kTargetPerRunMs);
    PrintSuiteFigures(group.bench, group.name, kRuns, figures, kTargetPerRunMs * static_cast<double>(runs) / 1000.0,
                      line);
}

} // namespace

int main()
{
    const fs::path programs = fs::read_symlink("/proc/self/exe").parent_path();
    try {
        for (const ExerciserGroup& group : kGroups)
            MeasureGroup(programs, group);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "exerciser_bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
