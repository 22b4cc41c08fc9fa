// Every row of the expectations list run whole through benchcmd, one test a row: the suite on the
// row's bench must reach the verdict the list gives each of its tests.
#include "ExpectationsList.h"
#include "RowCheck.h"
#include "SuiteRunner.h"

#include <gtest/gtest.h>

#include <ostream>
#include <system_error>

namespace suiteruns {
// Test names and messages show a row by its suite and bench.
void PrintTo(const SuiteRow& row, std::ostream* out)
{
    *out << row.suite << " on " << row.bench;
}
} // namespace suiteruns

namespace {

const std::filesystem::path kPrograms = SUITERUNS_PROGRAM_FOLDER;

struct LoadedRows
{
    std::vector<suiteruns::SuiteRow> rows;
    std::string error;
};

const LoadedRows& Rows()
{
    static const LoadedRows loaded = [] {
        LoadedRows result;
        try {
            result.rows = suiteruns::ReadExpectationsFolder(kPrograms / "benches" / "expectations");
        } catch (const std::exception& e) {
            result.error = e.what();
        }
        return result;
    }();
    return loaded;
}

TEST(SuiteRowList, Reads)
{
    EXPECT_EQ(Rows().error, "");
}

class SuiteRowRun : public testing::TestWithParam<suiteruns::SuiteRow>
{
};

TEST_P(SuiteRowRun, ReachesTheListedVerdicts)
{
    const suiteruns::SuiteRow& row = GetParam();
    const suiteruns::SuiteRunResult run = suiteruns::RunSuiteRow(row, kPrograms);
    const std::vector<std::string> differences = suiteruns::CheckRow(row, run);
    std::string said;
    for (const std::string& line : differences)
        said += "  " + line + "\n";
    EXPECT_TRUE(differences.empty()) << row.suite << " on " << row.bench << ":\n"
                                     << said << "report: " << run.reportPath << "\nconsole:\n"
                                     << run.output;
    // A failing run keeps its home (report and console log) for a look.
    if (differences.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(run.home, ignored);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, SuiteRowRun, testing::ValuesIn(Rows().rows),
                         [](const testing::TestParamInfo<suiteruns::SuiteRow>& info) { return info.param.name(); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SuiteRowRun);

} // namespace
