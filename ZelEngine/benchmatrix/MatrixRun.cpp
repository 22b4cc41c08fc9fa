#include "MatrixRun.h"

#include "ReportSections.h"
#include "RowHomes.h"
#include "SuiteRunner.h"

#include "groundwork/ProgramEnd.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

namespace benchmatrix {
namespace {

RowResult RunOneRow(const SuiteRow& row, const std::filesystem::path& programs, const std::filesystem::path& homes,
                    std::chrono::seconds limit)
{
    RowResult result;
    result.row = row;
    result.ran = true;
    const auto start = std::chrono::steady_clock::now();
    try {
        const SuiteRunResult run = RunSuiteRow(row, programs, homes, limit);
        result.stopped = run.stopped;
        result.outcome = CompareRow(row, run);
        result.reportPath = run.reportPath;
        if (!run.report.empty())
            result.warnings = CountWarnings(run.report);
        // A row the matrix was stopped in has nothing to show.
        if (result.differs() && !run.stopped) {
            result.keptHome = run.home;
            KeepHome(run.home);
        } else
            RemoveHome(run.home);
    } catch (const std::exception& e) {
        result.outcome.rowDifferences.push_back(std::string("the row could not run: ") + e.what());
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

} // namespace

std::vector<RowResult> RunMatrix(const std::vector<SuiteRow>& rows, const std::filesystem::path& programs, unsigned jobs,
                                 std::chrono::seconds rowLimit, std::ostream& progress)
{
    std::vector<RowResult> results(rows.size());
    const std::size_t count = std::min<std::size_t>(std::max(1u, jobs), rows.size());
    const std::filesystem::path homes = RowHomesFolder(static_cast<unsigned>(count));
    std::atomic<std::size_t> next{0};
    std::mutex printing;
    const std::string total = std::to_string(rows.size());
    auto say = [&](std::size_t index, const std::string& text) {
        const std::lock_guard<std::mutex> lock(printing);
        progress << '[' << index + 1 << '/' << total << "] " << text << std::endl;
    };
    auto work = [&] {
        for (std::size_t index = next++; index < rows.size() && program_end::StopSignal() == 0; index = next++) {
            const SuiteRow& row = rows[index];
            say(index, "running " + row.bench + " (" + row.suite + ")");
            results[index] = RunOneRow(row, programs, homes, rowLimit);
            const RowResult& result = results[index];
            if (result.stopped)
                continue;
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%.1f s", result.seconds);
            std::string ended = row.bench + ": " + (result.differs() ? "DIFFERS" : "as expected") + ", " + seconds;
            if (result.warnings)
                ended += ", " + std::to_string(*result.warnings) + (*result.warnings == 1 ? " warning" : " warnings");
            say(index, ended);
        }
    };
    std::vector<std::thread> workers;
    for (std::size_t i = 1; i < count; ++i)
        workers.emplace_back(work);
    work();
    for (std::thread& worker : workers)
        worker.join();
    return results;
}

} // namespace benchmatrix
