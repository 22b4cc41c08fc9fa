#pragma once
// What benchmatrix is asked to do, read from its command line.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace benchmatrix {

struct MatrixOptions
{
    std::filesystem::path programs; // the programs' folder the rows' paths are below
    std::filesystem::path lists;    // a folder of expectations files, or one file
    unsigned jobs = 1;              // rows run at once
    std::string filter;             // a regular expression a row's name must contain; empty: every row
    bool namesOnly = false;         // print the rows' names and stop
    bool page = true;               // write the HTML page
    std::filesystem::path pageFile; // empty: beside the reports
    std::chrono::seconds rowLimit;  // how long a row may run
};

struct ParsedOptions
{
    std::optional<MatrixOptions> options; // none: stop with the text below
    std::string text;                     // the usage, or what is wrong with the command line
    int exitCode = 0;
};

// programFolder: where benchmatrix itself lies, the default programs' folder.
ParsedOptions ParseMatrixOptions(const std::vector<std::string>& arguments, const std::filesystem::path& programFolder);

// Cores this process may run on.
unsigned UsableCores();

// Rows run at once unless -j says otherwise: three a core, as a row spends some of its time in its
// tests' waits (at four the rows' memory and caches cost more than the waits leave), no more than
// the available memory holds, and never above kMostJobs.
inline constexpr unsigned kRowsPerCore = 3;
inline constexpr unsigned kMostJobs = 256;
// What a row may take at its fullest, its run's memory and the files of its home together.
inline constexpr std::uint64_t kRowMemory = 1ull << 30;
unsigned DefaultJobs();
// The rows /proc/meminfo's "MemAvailable" holds at kRowMemory each (at least one); no limit when
// the text does not say.
unsigned RowsTheMemoryHolds(std::string_view meminfo);

} // namespace benchmatrix
