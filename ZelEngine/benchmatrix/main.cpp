// benchmatrix: every suite of the expectations list on each of its benches, run through benchcmd
// in parallel, in one table of expected and actual verdicts.
#include "ExpectationsList.h"
#include "MatrixOptions.h"
#include "MatrixRun.h"
#include "MatrixTable.h"
#include "SuiteRunner.h"

#include "groundwork/ProgramEnd.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>
#include <regex>

#include <unistd.h>

namespace {

std::vector<benchmatrix::SuiteRow> SelectRows(const benchmatrix::MatrixOptions& options)
{
    std::vector<benchmatrix::SuiteRow> rows = std::filesystem::is_directory(options.lists)
                                                  ? benchmatrix::ReadExpectationsFolder(options.lists)
                                                  : benchmatrix::ReadExpectations(options.lists);
    if (!options.filter.empty()) {
        const std::regex filter(options.filter);
        std::erase_if(rows, [&](const benchmatrix::SuiteRow& row) { return !std::regex_search(row.name(), filter); });
    }
    return rows;
}

// After a stop: nothing of the rows stays, not even the homes kept of rows that differed, which
// no table names now. The program's exit status.
int SayStopped(const std::vector<benchmatrix::RowResult>& results, int signal)
{
    std::size_t inFlight = 0;
    std::size_t notRun = 0;
    for (const benchmatrix::RowResult& result : results) {
        inFlight += result.stopped;
        notRun += !result.ran;
        if (!result.keptHome.empty())
            benchmatrix::RemoveHome(result.keptHome);
    }
    std::cerr << "benchmatrix: stopped by a signal (" << strsignal(signal) << "): " << inFlight
              << (inFlight == 1 ? " row in flight was" : " rows in flight were") << " ended with all they started, "
              << notRun << (notRun == 1 ? " row did" : " rows did") << " not run; the rows' homes are removed." << std::endl;
    return 128 + signal;
}

} // namespace

int main(int argc, char** argv)
{
    // Ctrl-C, a kill, a closed terminal or Ctrl-\: the first one ends the rows in flight, with all
    // they started, and the program with what it made; a second ends it at once, and its keeper
    // kills the rows' runs and removes their homes.
    const program_end::ProgramEnd programEnd;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    const benchmatrix::ParsedOptions parsed = benchmatrix::ParseMatrixOptions(arguments, self.parent_path());
    if (!parsed.options) {
        (parsed.exitCode == 0 ? std::cout : std::cerr) << parsed.text;
        return parsed.exitCode;
    }
    const benchmatrix::MatrixOptions& options = *parsed.options;
    std::vector<benchmatrix::SuiteRow> rows;
    try {
        rows = SelectRows(options);
    } catch (const std::exception& e) {
        std::cerr << "benchmatrix: " << e.what() << std::endl;
        return 2;
    }
    if (options.namesOnly) {
        for (const benchmatrix::SuiteRow& row : rows)
            std::cout << row.name() << '\n';
        return 0;
    }
    if (rows.empty()) {
        std::cerr << "benchmatrix: no row of " << options.lists.string() << " matches \"" << options.filter << "\"" << std::endl;
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    std::vector<benchmatrix::RowResult> results;
    {
        // The rows in flight take their time to end at a stop.
        program_end::RunBegins();
        const program_end::StopOnFirstSignal stop([](int) { return true; });
        results = benchmatrix::RunMatrix(rows, options.programs, options.jobs, options.rowLimit, std::cout);
        program_end::EndIsSettled();
    }
    if (const int signal = program_end::StopSignal(); signal != 0)
        return SayStopped(results, signal);
    const benchmatrix::MatrixSummary summary{std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                                             options.jobs};
    std::cout << '\n';
    benchmatrix::PrintMatrix(results, summary, std::cout);
    if (options.page) {
        try {
            const std::filesystem::path page = options.pageFile.empty() ? benchmatrix::DefaultPageFile() : options.pageFile;
            benchmatrix::WriteMatrixPage(results, summary, page);
            std::cout << "Matrix page: " << page.string() << std::endl;
        } catch (const std::exception& e) {
            std::cerr << "benchmatrix: " << e.what() << std::endl;
            return 2;
        }
    }
    // One row alone (a CTest run) shows its console too.
    if (results.size() == 1 && results.front().differs())
        std::cout << "console:\n" << std::ifstream(results.front().keptHome / "console.txt").rdbuf() << std::endl;
    for (const benchmatrix::RowResult& result : results)
        if (result.differs())
            return 1;
    return 0;
}
