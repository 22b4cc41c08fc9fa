#pragma once
// What the chapter benchmarks share: a chapter's suite run through benchcmd on its conforming
// bench at ZEL_TIME_SCALE=1000 (the median wall time of five runs), beside its floor measured in
// the benchmark's own process: the waits the suite's code prescribes (the clock's sleeps while the
// suite's functions run on the same bench, scaled; none on a bench of the stepped clock, whose
// waits end at once) and its bench accesses (the control requests the
// bench saw), each timed as one bare HAL read. The figures end with "ratio:" and the wall time
// beyond the scaled waits.
#include "groundwork/Clock.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

namespace chapterbench {

inline constexpr std::uint32_t kScale = 1000;

// The programs' folder: the benchmark's own.
std::filesystem::path ProgramFolder();

struct SuiteRun
{
    std::string name;  // the benchmark's, for its messages
    std::string bench; // below the programs' folder
    std::string suite; // below the programs' folder
    std::string vif;   // below the programs' folder; empty: none
    double targetBeyondWaits = 1; // seconds
};

struct Floor
{
    Clock::duration waits{};
    // The bench file asks for the stepped clock: benchcmd's waits then pass at once.
    bool stepped = false;
    std::size_t accesses = 0;
    double bareReadSeconds = 0;
};

// Runs `suite` (the suite's functions, HAL initialised) on the run's bench in this process, the
// clock scaled as benchcmd's; the caller has made the working folder it needs.
Floor MeasureFloor(const SuiteRun& run, const std::function<void()>& suite);

// The benchmark's main: `floor` measures the floor (MeasureFloor), then the suite runs through
// benchcmd and the figures are printed. Returns the process's exit status.
int Main(const SuiteRun& run, const std::function<Floor()>& floor);

} // namespace chapterbench
