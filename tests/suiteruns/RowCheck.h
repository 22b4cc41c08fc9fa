#pragma once
// Compares a suite run with its row of the expectations list.
#include "ExpectationsList.h"
#include "SuiteRunner.h"

#include <string>
#include <vector>

namespace suiteruns {

// One line per difference; empty when the run reached every verdict the row expects.
std::vector<std::string> CheckRow(const SuiteRow& row, const SuiteRunResult& run);

} // namespace suiteruns
