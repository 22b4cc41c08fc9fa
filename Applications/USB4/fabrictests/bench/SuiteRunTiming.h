#pragma once
// What the chapter benchmarks share: a suite run through benchcmd in a home of its own on a bench
// file at a time scale, and the split of its wall time into the waits the tests prescribe and the
// rest. The waits run on the one clock, so a second run at a much higher scale shrinks only them;
// the floor is the scaled waits plus every bench access the run makes (counted in a verbose run),
// each timed as one bare HAL read.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace suitetiming {

inline constexpr double kScale = 1000.0;
inline constexpr double kFastScale = 1000000.0;

struct SuiteRun
{
    // Negative unless benchcmd ended well and its output holds the pass text.
    double seconds = -1;
    std::string output;
};

struct SuiteRunRequest
{
    std::filesystem::path programs;
    // Below the programs' folder.
    const char* bench;
    // The suite's text, written into the run's home.
    std::string suite;
    // Below the programs' folder, or null.
    const char* vif = nullptr;
    // Text benchcmd's output holds when the suite passed as it should.
    std::string passed;
};

std::string ReadText(const std::filesystem::path& file);
std::size_t Occurrences(const std::string& text, const std::string& what);
double Median(std::vector<double> values);

SuiteRun RunSuite(const SuiteRunRequest& request, double scale, bool verbose);

// The bench accesses a verbose run's output names.
std::size_t BenchAccesses(const std::string& verboseOutput);

// One bare HAL read of the host router's space on the bench file, in microseconds.
double BareHalReadMicroseconds(const std::filesystem::path& programs, const char* bench);

struct SuiteFigures
{
    double wall = 0;      // median at kScale, seconds
    double wallFast = 0;  // median at kFastScale
    double waitsBench = 0; // the prescribed waits in bench time
    double waitsReal = 0;  // the same in wall time at kScale
    std::size_t accesses = 0;
    double readMicroseconds = 0;
    double floor = 0; // waitsReal and the accesses as bare reads
    std::string verboseOutput;
};

// `runs` runs at each scale (throws when one does not pass), a verbose run, and the bare read.
SuiteFigures MeasureSuite(const SuiteRunRequest& request, int runs);

} // namespace suitetiming
