#pragma once
// What the chapter benchmarks share: a chapter suite (or part of it) run through benchcmd from the
// programs' folder on a bench file at a time scale, in a home of its own; and one bare HAL read on
// that bench, the unit of a run's floor.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct SuiteRun
{
    // -1 when the run did not pass.
    double seconds = -1;
    // The run's processor time, user and system, all its threads.
    double cpuSeconds = 0;
    // As the matrix counts it: benchcmd's exit status, 128 + the signal that ended it, -1 when it
    // did not start.
    int exitStatus = -1;
    std::string output;
    // The report the run saved; empty when it saved none.
    std::string report;
    // Why the run did not pass; empty when it did.
    std::vector<std::string> differences;
};

// What a run must show to pass (its exit status included): each difference, none when it shows it all.
using SuiteCheck = std::function<std::vector<std::string>(const SuiteRun& run)>;

struct SuiteTiming
{
    // Below the programs' folder.
    const char* bench;
    // Or null: the suite runs without one.
    const char* vif;
    // The suite as the run takes it.
    std::string suiteText;
    // Without `check`: a line that only a passing run prints (which also exits with 0).
    std::string passedLine = {};
    // Below the programs' folder, or null: the vendor list the run's home holds as downloaded.
    const char* vendorList = nullptr;
    // Or null: the exit status and `passedLine` decide.
    SuiteCheck check = nullptr;
};

// A run that did not pass, in words: its differences.
std::string NotPassed(const SuiteRun& run);

SuiteRun RunSuiteOnce(const std::filesystem::path& programs, const SuiteTiming& timing, double scale, bool verbose);
// The suite file below the programs' folder as it is.
std::string SuiteFile(const std::filesystem::path& programs, const char* suite);
// The suite file below the programs' folder, without the groups that start with `groupStarts`.
std::string SuiteWithoutGroups(const std::filesystem::path& programs, const char* suite,
                               const std::vector<const char*>& groupStarts);
double Median(std::vector<double> values);
std::size_t Occurrences(const std::string& text, const std::string& what);
// The bench accesses a verbose run logged.
std::size_t BenchAccesses(const std::string& verboseOutput);

// A suite's wall time at time scale 1000 split into the waits its tests prescribe and the rest:
// the waits run on the one clock, so runs at a much higher scale shrink only them. On a bench that
// asks for the stepped clock, which wins over every scale, the waits take no wall time and the
// rest is the whole: it runs at one scale only. The floor is the scaled waits plus every bench
// access (counted in a verbose run) timed as one bare HAL read.
struct SuiteFigures
{
    bool stepped = false;  // the bench asks for the stepped clock
    double wall = 0;       // median seconds at kSuiteScale
    double wallFast = 0;   // median seconds at kSuiteFastScale (the same runs when stepped)
    double cpu = 0;        // median processor seconds at kSuiteScale
    double waitsBench = 0; // the prescribed waits, bench seconds
    double waitsReal = 0;  // the same in wall seconds at kSuiteScale
    std::size_t accesses = 0;
    double readMicroseconds = 0;
    double floor = 0;
    // The verbose run's console.
    std::string verboseOutput;
};
inline constexpr double kSuiteScale = 1000.0;
inline constexpr double kSuiteFastScale = 1000000.0;
// The bare read, `runs` runs at each scale (at one on the stepped clock; throws when one does not
// pass), and a verbose run.
SuiteFigures MeasureSuite(const std::filesystem::path& programs, const SuiteTiming& timing, int runs);
// The figures as the chapter benchmarks print them, the wall time beyond the waits against its
// target, a benchmark's own line (if any), and the ratio last.
void PrintSuiteFigures(const char* bench, const char* suite, int runs, const SuiteFigures& figures,
                       double targetSeconds, const std::string& ownLine = {});
