#include "MatrixRowCheck.h"

#include "ExpectationsList.h"
#include "RowCheck.h"
#include "SuiteRunner.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

SuiteCheck MatrixRowCheck(const std::filesystem::path& programs, const char* list, const char* suite, const char* bench,
                          const char* vif)
{
    const std::string wantedVif = vif != nullptr ? vif : "";
    const std::vector<benchmatrix::SuiteRow> rows = benchmatrix::ReadExpectations(programs / list);
    const auto matches = [&](const benchmatrix::SuiteRow& row) {
        return row.suite == suite && row.bench == bench && row.vif == wantedVif;
    };
    const auto found = std::find_if(rows.begin(), rows.end(), matches);
    if (found == rows.end() || std::count_if(rows.begin(), rows.end(), matches) != 1)
        throw std::runtime_error(std::string(list) + " holds no single row for " + suite + " on " + bench);
    // The benchmark's runs take benchcmd's own settings in a home of their own.
    if (found->app != "benchcmd" || !found->settings.empty())
        throw std::runtime_error(std::string(list) + ": the row for " + suite + " on " + bench +
                                 " runs with settings the benchmark does not give");
    auto row = std::make_shared<const benchmatrix::SuiteRow>(*found);
    return [row](const SuiteRun& run) {
        benchmatrix::SuiteRunResult result;
        result.output = run.output;
        result.report = run.report;
        return benchmatrix::CheckRow(*row, result);
    };
}
