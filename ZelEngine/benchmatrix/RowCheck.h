#pragma once
// Compares a suite run with its row of the expectations list.
#include "ExpectationsList.h"
#include "SuiteRunner.h"

#include <optional>
#include <string>
#include <vector>

namespace benchmatrix {

// One test of a row: what the list expects of it and what the run's report says.
struct TestOutcome
{
    std::string label;
    std::optional<bool> expected;          // passes; none: it ran, but the row does not list it
    std::optional<bool> actual;            // passed; none: it did not run
    std::vector<std::string> requirements; // the requirement numbers its section logs
    std::vector<std::string> differences;
};

struct RowOutcome
{
    std::vector<std::string> rowDifferences; // exit status, console, suite result, a missing report
    std::vector<TestOutcome> tests;          // in the report's order, then those that did not run

    // Every difference, the row's own first; empty when the run reached every verdict the row expects.
    std::vector<std::string> differences() const;
};

RowOutcome CompareRow(const SuiteRow& row, const SuiteRunResult& run);

// One line per difference; empty when the run reached every verdict the row expects.
std::vector<std::string> CheckRow(const SuiteRow& row, const SuiteRunResult& run);

// The requirement numbers a section names as "(USB4: 4.1.1.2.3)", in order, each once.
std::vector<std::string> LoggedRequirements(const std::string& text);

} // namespace benchmatrix
