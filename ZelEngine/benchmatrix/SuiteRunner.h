#pragma once
// Runs one row of the expectations list as an operator would: benchcmd in the programs' folder (its
// entries linked into a working folder of the run's own, as parallel runs share the folder) on
// the row's suite, ZEL_BENCH naming its bench, standard input at its end, in a home of its own with
// the application registered.
#include "ExpectationsList.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace benchmatrix {

// How long a row may run: a row that hangs is ended, with all it started, and differs, while the
// others go on. The slowest row takes about 20 s alone; under CTest, whose limit for a row is 300 s,
// the row's own message comes first.
inline constexpr std::chrono::seconds kRowTimeLimit{240};

struct SuiteRunResult
{
    std::filesystem::path home;  // the run's own home, left for the caller to remove
    std::string output;          // console output, standard error included (also console.txt in the home)
    std::filesystem::path reportPath;
    std::string report;          // empty when no report was written
    int exitStatus = -1;
    std::optional<std::chrono::seconds> endedAtLimit; // the time limit that ended the run, if one did
    bool stopped = false; // the matrix was asked to stop (a signal) and ended the run
};

// The row's working folder below its home: the programs' folder made anew, its entries linked.
std::filesystem::path MakeWorkingFolder(const std::filesystem::path& programs, const std::filesystem::path& home);

// homes: the folder the row's home is made in. benchcmd is its run's own keeper: when it ends, or is
// ended at the time limit or at a stop the program was asked for (program_end::StopSignal), so does
// all it started. A run ended at its limit says so at the end of its console. A signal that ends the
// program at once removes the home.
SuiteRunResult RunSuiteRow(const SuiteRow& row, const std::filesystem::path& programs, const std::filesystem::path& homes,
                           std::chrono::seconds timeLimit = kRowTimeLimit);

// Keeps a home RunSuiteRow made for a look after the program has ended.
void KeepHome(const std::filesystem::path& home);
// Removes a home RunSuiteRow made, with all it holds.
void RemoveHome(const std::filesystem::path& home);

} // namespace benchmatrix
