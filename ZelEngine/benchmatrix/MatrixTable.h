#pragma once
// The matrix as people read it: per test of each row its bench, suite, expected and actual verdict
// and the requirements it logged; on the console as a text table, beside the reports as a page.
#include "MatrixRun.h"

#include <filesystem>
#include <ostream>
#include <vector>

namespace benchmatrix {

struct MatrixSummary
{
    double wallSeconds = 0;
    unsigned jobs = 1;
};

// The table, then each differing row by name with its differences, then the counts and the slowest bench.
void PrintMatrix(const std::vector<RowResult>& results, const MatrixSummary& summary, std::ostream& out);

// The same as an HTML page.
void WriteMatrixPage(const std::vector<RowResult>& results, const MatrixSummary& summary, const std::filesystem::path& file);

// Where the page goes by default: a folder of its own below the reports, named for the time, in the
// documents folder (made when missing).
std::filesystem::path DefaultPageFile();

} // namespace benchmatrix
