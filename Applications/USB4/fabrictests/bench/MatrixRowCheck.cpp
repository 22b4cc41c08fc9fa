#include "MatrixRowCheck.h"

#include "ExpectationsList.h"
#include "RowCheck.h"
#include "SuiteRunner.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A run of part of the suite: the row's console and report lines and its suite result are the
// whole suite's.
benchmatrix::SuiteRow PartOfRow(benchmatrix::SuiteRow row)
{
    row.output.clear();
    row.report.clear();
    row.result.clear();
    return row;
}

// The row's differences, and those of each test the run ran; with `whole`, also each test of the
// row it did not run.
std::vector<std::string> Differences(const benchmatrix::SuiteRow& row, const SuiteRun& run, bool whole)
{
    benchmatrix::SuiteRunResult result;
    result.output = run.output;
    result.report = run.report;
    result.exitStatus = run.exitStatus;
    const benchmatrix::RowOutcome outcome = benchmatrix::CompareRow(row, result);
    if (whole)
        return outcome.differences();
    std::vector<std::string> differences = outcome.rowDifferences;
    for (const benchmatrix::TestOutcome& test : outcome.tests)
        if (test.actual.has_value())
            differences.insert(differences.end(), test.differences.begin(), test.differences.end());
    return differences;
}

} // namespace

SuiteCheck MatrixRowCheck(const std::filesystem::path& programs, const char* list, const char* suite,
                          const SuiteTiming& timing)
{
    const std::string vif = timing.vif != nullptr ? timing.vif : "";
    const std::vector<benchmatrix::SuiteRow> rows = benchmatrix::ReadExpectations(programs / list);
    const auto matches = [&](const benchmatrix::SuiteRow& row) {
        return row.suite == suite && row.bench == timing.bench && row.vif == vif;
    };
    const auto found = std::find_if(rows.begin(), rows.end(), matches);
    if (found == rows.end() || std::count_if(rows.begin(), rows.end(), matches) != 1)
        throw std::runtime_error(std::string(list) + " holds no single row for " + suite + " on " + timing.bench);
    // The benchmark's runs take benchcmd's own settings in a home of their own.
    if (found->app != "benchcmd" || !found->settings.empty() ||
        found->vendorList != (timing.vendorList != nullptr ? timing.vendorList : ""))
        throw std::runtime_error(std::string(list) + ": the row for " + suite + " on " + timing.bench +
                                 " runs with settings or a vendor list the benchmark does not give");
    const bool whole = timing.suiteText == SuiteFile(programs, suite);
    auto row = std::make_shared<const benchmatrix::SuiteRow>(whole ? *found : PartOfRow(*found));
    return [row, whole](const SuiteRun& run) { return Differences(*row, run, whole); };
}
