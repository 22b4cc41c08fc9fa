// run_bench: what an operator waits for. Generates suites of no-op tests, runs each through
// benchcmd as a whole process (unattended, standard input at end of file, the application
// registered in a home of its own on the build's disk) twice, the second run counting as a
// returning user's would, and the GoogleTest binary of as many empty tests writing its XML
// report (the median of three). Prints per size both wall times, both peak memories and the ratio,
// and what a run holds for each test beyond the 10,000th: the growth of its peak memory from 10,000
// tests to the largest size, a test at a time, beside GoogleTest's.
// Usage: run_bench [size ...]   (default: 1000 10000 100000)
// A copy of the build's bin/ folder elsewhere measures the programs in it.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "SandboxHome.h"
#include "UnattendedProcess.h"

namespace {

namespace fs = std::filesystem;

constexpr int kReferenceSize = 10000;
constexpr int kGoogleTestRuns = 3;
// What a run may hold for each further test.
constexpr double kTargetBytesATest = 3 * 1024;

struct Measure {
    double seconds = -1;
    long peakKilobytes = 0;
    bool ok() const { return seconds >= 0; }
};

// The programs and their data are beside this one; the home lives beside their folder, on the
// same disk as the build.
const fs::path kBin = fs::read_symlink("/proc/self/exe").parent_path();
const fs::path kHome = kBin.parent_path() / "run_bench_home";

void SetHome()
{
    std::error_code ignored;
    fs::remove_all(kHome, ignored);
    benchtest::PointHomeAt(kHome);
    fs::create_directories(kHome / "Documents");
    fs::create_directories(kHome / ".config" / "Norvane");
    std::ofstream(kHome / ".config" / "Norvane" / "benchcmd.conf") << "[Installed]\nbenchcmd=1\n";
}

fs::path WriteSuite(int tests)
{
    const fs::path file = kHome / ("NoOp" + std::to_string(tests) + ".daduvuvi");
    std::ofstream out(file);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<x:TestSuite xmlns:x=\"http://www.norvane.com/DadUvuvIuiteSchema.xsd\" library=\"benchnoop\" "
           "name=\"No-op "
        << tests << "\">\n<x:InitGroup><x:Function name=\"Noop_Test\"/></x:InitGroup>\n<x:Group>\n";
    for (int i = 0; i < tests; ++i)
        out << "<x:Function name=\"Noop_Test\" type=\"PassFailTest\" label=\"Test " << i << "\"/>\n";
    out << "</x:Group>\n<x:ExitGroup><x:Function name=\"Noop_Test\"/></x:ExitGroup>\n</x:TestSuite>\n";
    return file;
}

// Runs the program in bin/ with standard input at end of file and its output in a file; the
// wall time from start to exit and the peak resident size, or a failed measure.
Measure RunProcess(const std::vector<std::string>& arguments, const fs::path& output)
{
    Measure measure;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = benchtest::StartUnattended((kBin / arguments.front()).string(), arguments, {}, output);
    if (child < 0) {
        std::fprintf(stderr, "Cannot start %s.\n", arguments.front().c_str());
        return measure;
    }
    rusage usage{};
    const int status = benchtest::WaitForExit(child, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status != 0) {
        std::fprintf(stderr, "%s ended with status %d; its output is in %s.\n", arguments.front().c_str(), status,
                     output.c_str());
        return measure;
    }
    measure.seconds = seconds;
    measure.peakKilobytes = usage.ru_maxrss;
    return measure;
}

fs::path Reports()
{
    return kHome / "Documents" / "Norvane Test Suite" / "Zel Reports" / "benchcmd";
}

std::size_t ReportCount()
{
    std::error_code error;
    std::size_t count = 0;
    for (fs::recursive_directory_iterator it(Reports(), error), end; !error && it != end; it.increment(error))
        count += it->path().extension() == ".html" ? 1 : 0;
    return count;
}

// The second of two runs, each of which must write its report.
Measure RunBenchcmd(int tests)
{
    const fs::path suite = WriteSuite(tests);
    Measure measure;
    for (int run = 1; run <= 2; ++run) {
        const std::size_t before = ReportCount();
        measure = RunProcess({"benchcmd", "-app", "benchcmd", "-ts", suite.string()}, kHome / "benchcmd-output.txt");
        if (!measure.ok())
            return measure;
        if (ReportCount() != before + 1) {
            std::fprintf(stderr, "benchcmd wrote no report for %d tests.\n", tests);
            return {};
        }
    }
    std::error_code ignored;
    fs::remove_all(Reports(), ignored);
    return measure;
}

Measure MedianGoogleTest(int tests)
{
    setenv("BENCH_EMPTY_TESTS", std::to_string(tests).c_str(), 1);
    const std::string output = "--gtest_output=xml:" + (kHome / "gtest.xml").string();
    std::vector<Measure> runs;
    for (int run = 0; run < kGoogleTestRuns; ++run) {
        runs.push_back(RunProcess({"planreader_bench_gtest", output}, kHome / "gtest-output.txt"));
        if (!runs.back().ok())
            return {};
    }
    std::sort(runs.begin(), runs.end(), [](const Measure& a, const Measure& b) { return a.seconds < b.seconds; });
    return runs[runs.size() / 2];
}

double Megabytes(long kilobytes)
{
    return static_cast<double>(kilobytes) / 1024.0;
}

std::vector<int> Sizes(int argc, char** argv)
{
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        if (const int size = std::atoi(argv[i]); size > 0)
            sizes.push_back(size);
    if (sizes.empty())
        sizes = {1000, 10000, 100000};
    if (std::find(sizes.begin(), sizes.end(), kReferenceSize) == sizes.end())
        sizes.push_back(kReferenceSize);
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<int> sizes = Sizes(argc, argv);
    SetHome();
    // Suites and the libraries they name are found in the working folder.
    fs::current_path(kBin);
    std::optional<double> reference;
    std::vector<std::pair<int, double>> benchcmdTimes;
    // Per size: the peak memory of benchcmd and of GoogleTest, in kilobytes.
    std::vector<std::pair<int, std::pair<long, long>>> peaks;
    for (const int tests : sizes) {
        const Measure benchcmd = RunBenchcmd(tests);
        const Measure gtest = MedianGoogleTest(tests);
        if (!benchcmd.ok() || !gtest.ok())
            return 1;
        const double ratio = benchcmd.seconds / gtest.seconds;
        std::printf("%d tests: benchcmd %.3f s, peak %.1f MB (%.0f bytes a test); GoogleTest %.3f s, peak %.1f MB; "
                    "ratio %.2f\n",
                    tests, benchcmd.seconds, Megabytes(benchcmd.peakKilobytes),
                    1024.0 * static_cast<double>(benchcmd.peakKilobytes) / tests, gtest.seconds,
                    Megabytes(gtest.peakKilobytes), ratio);
        std::fflush(stdout);
        benchcmdTimes.emplace_back(tests, benchcmd.seconds);
        peaks.push_back({tests, {benchcmd.peakKilobytes, gtest.peakKilobytes}});
        if (tests == kReferenceSize)
            reference = ratio;
    }
    for (std::size_t i = 1; i < benchcmdTimes.size(); ++i)
        std::printf("benchcmd growth %d -> %d tests: %.1f-fold\n", benchcmdTimes[i - 1].first, benchcmdTimes[i].first,
                    benchcmdTimes[i].second / benchcmdTimes[i - 1].second);
    const auto from = std::find_if(peaks.begin(), peaks.end(), [](const auto& size) { return size.first == kReferenceSize; });
    if (const auto& to = peaks.back(); to.first > kReferenceSize) {
        const double tests = to.first - from->first;
        const double benchcmdBytes = 1024.0 * static_cast<double>(to.second.first - from->second.first) / tests;
        const double gtestBytes = 1024.0 * static_cast<double>(to.second.second - from->second.second) / tests;
        std::printf("memory a test from %d to %d tests: benchcmd %.0f bytes, GoogleTest %.0f bytes; ratio %.2f "
                    "(target: benchcmd <= %.0f bytes)\n",
                    from->first, to.first, benchcmdBytes, gtestBytes, benchcmdBytes / gtestBytes, kTargetBytesATest);
    }
    std::error_code ignored;
    fs::remove_all(kHome, ignored);
    std::printf("ratio %d: %.2f (target <= 3)\n", kReferenceSize, *reference);
    return 0;
}
