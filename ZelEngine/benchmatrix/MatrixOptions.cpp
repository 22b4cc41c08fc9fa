#include "MatrixOptions.h"

#include "SuiteRunner.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <limits>
#include <regex>
#include <thread>

namespace benchmatrix {
namespace {

constexpr const char* kUsage =
    "Usage: benchmatrix [options]\n"
    "Runs every row of the expectations list (each suite on each of its benches) through benchcmd and\n"
    "prints, for each test, the verdict expected and the verdict got.\n"
    "  -j, --jobs <n>, -j<n>  rows run at once (default: three for each core this process may use, as\n"
    "                         many as the available memory holds)\n"
    "  --filter <regex>       only the rows whose name matches\n"
    "  --lists <path>         a folder of expectations files, or one file (default: benches/expectations)\n"
    "  --programs <folder>    the programs' folder (default: benchmatrix's own)\n"
    "  --page <file>          where the HTML page goes (default: beside the reports)\n"
    "  --no-page              no HTML page\n"
    "  --row-limit <seconds>  a row that runs longer is ended, with all it started, and differs\n"
    "                         (default: 240)\n"
    "  --names                print the rows' names, one a line, and stop\n"
    "Exit status: 0 when every verdict is as expected, 1 when a row differs, 2 on a bad command line or list.\n";

ParsedOptions Refuse(const std::string& what)
{
    return {std::nullopt, what + "\n" + kUsage, 2};
}

} // namespace

unsigned UsableCores()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

unsigned RowsTheMemoryHolds(std::string_view meminfo)
{
    constexpr std::string_view kAvailable = "MemAvailable:";
    const std::size_t at = meminfo.find(kAvailable);
    if (at == std::string_view::npos)
        return std::numeric_limits<unsigned>::max();
    std::string_view rest = meminfo.substr(at + kAvailable.size());
    rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
    std::uint64_t kilobytes = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), kilobytes);
    if (error != std::errc() || !std::string_view(end, rest.data() + rest.size()).starts_with(" kB"))
        return std::numeric_limits<unsigned>::max();
    const std::uint64_t rows = kilobytes * 1024 / kRowMemory;
    return static_cast<unsigned>(std::clamp<std::uint64_t>(rows, 1, std::numeric_limits<unsigned>::max()));
}

unsigned DefaultJobs()
{
    std::ifstream in("/proc/meminfo");
    const std::string meminfo((std::istreambuf_iterator<char>(in)), {});
    return std::min({kRowsPerCore * UsableCores(), RowsTheMemoryHolds(meminfo), kMostJobs});
}

ParsedOptions ParseMatrixOptions(const std::vector<std::string>& arguments, const std::filesystem::path& programFolder)
{
    MatrixOptions options;
    options.programs = programFolder;
    options.jobs = DefaultJobs();
    options.rowLimit = kRowTimeLimit;
    std::optional<std::filesystem::path> lists;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string argument = arguments[i];
        // "-j4", as make and ctest take it, is "-j 4".
        std::optional<std::string> attached;
        if (argument.size() > 2 && argument.compare(0, 2, "-j") == 0) {
            attached = argument.substr(2);
            argument = "-j";
        }
        const bool takesValue = argument == "-j" || argument == "--jobs" || argument == "--filter" || argument == "--lists" ||
                                argument == "--programs" || argument == "--page" || argument == "--row-limit";
        if (takesValue && !attached && i + 1 == arguments.size())
            return Refuse("benchmatrix: " + argument + " needs a value");
        const std::string value = attached ? *attached : takesValue ? arguments[++i] : std::string();
        if (argument == "-h" || argument == "--help")
            return {std::nullopt, kUsage, 0};
        if (argument == "-j" || argument == "--jobs") {
            unsigned jobs = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), jobs);
            if (error != std::errc() || end != value.data() + value.size() || jobs == 0 || jobs > kMostJobs)
                return Refuse("benchmatrix: --jobs takes a number from 1 to 256, not \"" + value + "\"");
            options.jobs = jobs;
        } else if (argument == "--row-limit") {
            unsigned seconds = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
            if (error != std::errc() || end != value.data() + value.size() || seconds == 0)
                return Refuse("benchmatrix: --row-limit takes a number of seconds above 0, not \"" + value + "\"");
            options.rowLimit = std::chrono::seconds(seconds);
        } else if (argument == "--filter") {
            try {
                std::regex check(value);
            } catch (const std::regex_error& e) {
                return Refuse("benchmatrix: --filter \"" + value + "\" is not a regular expression: " + e.what());
            }
            options.filter = value;
        } else if (argument == "--lists") {
            lists = value;
        } else if (argument == "--programs") {
            options.programs = value;
        } else if (argument == "--page") {
            options.pageFile = value;
        } else if (argument == "--no-page") {
            options.page = false;
        } else if (argument == "--names") {
            options.namesOnly = true;
        } else {
            return Refuse("benchmatrix: unknown option \"" + argument + "\"");
        }
    }
    options.lists = lists ? *lists : options.programs / "benches" / "expectations";
    return {options, {}, 0};
}

} // namespace benchmatrix
