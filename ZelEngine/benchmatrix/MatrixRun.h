#pragma once
// Runs rows of the expectations list, several at once, each compared with what its row expects.
#include "ExpectationsList.h"
#include "RowCheck.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <ostream>
#include <vector>

namespace benchmatrix {

struct RowResult
{
    SuiteRow row;
    RowOutcome outcome;
    std::filesystem::path reportPath;
    std::filesystem::path keptHome; // a differing row's home (report, console.txt), left for a look
    std::optional<std::size_t> warnings; // the report's warning entries; none without a report
    double seconds = 0;
    bool ran = false;     // the row was started
    bool stopped = false; // the row was in flight when the matrix was asked to stop, and was ended

    bool differs() const { return !outcome.differences().empty(); }
};

// The results in the rows' order. A line on progress says when each row starts (naming its bench)
// and how it ended, with its report's warning count. A row is ended after rowLimit. Once the
// program is asked to stop (program_end::StopSignal) the rows in flight are ended with all they
// started and their homes removed, and no row starts.
std::vector<RowResult> RunMatrix(const std::vector<SuiteRow>& rows, const std::filesystem::path& programs, unsigned jobs,
                                 std::chrono::seconds rowLimit, std::ostream& progress);

} // namespace benchmatrix
