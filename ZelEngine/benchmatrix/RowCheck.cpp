#include "RowCheck.h"

#include "ReportSections.h"

#include <algorithm>
#include <regex>
#include <set>

namespace benchmatrix {
namespace {

bool IsRequirementNumber(const std::string& text)
{
    return text.find_first_not_of("0123456789.") == std::string::npos;
}

void CheckSection(const TestExpectation& expected, const ReportSection& section, TestOutcome& outcome)
{
    const std::string& label = section.label;
    auto& differences = outcome.differences;
    if (section.passed != expected.passes)
        differences.push_back(label + ": expected " + (expected.passes ? "passed" : "failed") + ", got " +
                              (section.passed ? "passed" : "failed"));
    for (const std::string& number : expected.requirements)
        if (!NamesRequirement(section.text, number))
            differences.push_back(label + ": requirement " + number + " is not logged");
    for (const std::string& line : expected.lines)
        if (section.text.find(line) == std::string::npos)
            differences.push_back(label + ": \"" + line + "\" is not logged");
    for (const std::string& text : expected.absent)
        if (IsRequirementNumber(text) ? NamesRequirement(section.text, text) : section.text.find(text) != std::string::npos)
            differences.push_back(label + ": \"" + text + "\" is logged");
}

} // namespace

std::vector<std::string> LoggedRequirements(const std::string& text)
{
    static const std::regex kRequirement(R"(\([A-Za-z0-9]+: ([A-Za-z0-9]+(?:\.[A-Za-z0-9]+)+)\))");
    std::vector<std::string> numbers;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kRequirement); it != std::sregex_iterator(); ++it)
        if (std::find(numbers.begin(), numbers.end(), (*it)[1].str()) == numbers.end())
            numbers.push_back((*it)[1].str());
    return numbers;
}

std::vector<std::string> RowOutcome::differences() const
{
    std::vector<std::string> all = rowDifferences;
    for (const TestOutcome& test : tests)
        all.insert(all.end(), test.differences.begin(), test.differences.end());
    return all;
}

RowOutcome CompareRow(const SuiteRow& row, const SuiteRunResult& run)
{
    RowOutcome outcome;
    if (run.exitStatus != row.exitStatus)
        outcome.rowDifferences.push_back("benchcmd exited with " + std::to_string(run.exitStatus) + ", expected " +
                                         std::to_string(row.exitStatus));
    for (const std::string& text : row.output)
        if (run.output.find(text) == std::string::npos)
            outcome.rowDifferences.push_back("the console does not show \"" + text + "\"");
    if (run.report.empty())
        outcome.rowDifferences.push_back("no report was written");
    else if (!row.result.empty() && ReadSuiteResult(run.report) != row.result)
        outcome.rowDifferences.push_back("suite result \"" + ReadSuiteResult(run.report) + "\", expected \"" + row.result + "\"");
    const std::vector<ReportSection> sections = ReadReportSections(run.report);
    for (const std::string& text : row.report)
        if (std::none_of(sections.begin(), sections.end(),
                         [&](const ReportSection& section) { return section.text.find(text) != std::string::npos; }))
            outcome.rowDifferences.push_back("the report does not show \"" + text + "\"");
    std::set<std::string> seen;
    for (const ReportSection& section : sections) {
        if (!section.isTest)
            continue;
        TestOutcome test{section.label, std::nullopt, section.passed, LoggedRequirements(section.text), {}};
        const auto expected = row.tests.find(section.label);
        if (expected == row.tests.end()) {
            test.differences.push_back(section.label + ": ran, but the row does not list it");
        } else {
            seen.insert(section.label);
            test.expected = expected->second.passes;
            CheckSection(expected->second, section, test);
            // An expected number the section names another way (a line of its own) counts as logged.
            for (const std::string& number : expected->second.requirements)
                if (NamesRequirement(section.text, number) &&
                    std::find(test.requirements.begin(), test.requirements.end(), number) == test.requirements.end())
                    test.requirements.push_back(number);
        }
        outcome.tests.push_back(std::move(test));
    }
    // Without a report, that one line says it all.
    for (const auto& [label, expected] : row.tests)
        if (seen.count(label) == 0)
            outcome.tests.push_back({label, expected.passes, std::nullopt, {},
                                     run.report.empty() ? std::vector<std::string>{} : std::vector<std::string>{label + ": did not run"}});
    return outcome;
}

std::vector<std::string> CheckRow(const SuiteRow& row, const SuiteRunResult& run)
{
    return CompareRow(row, run).differences();
}

} // namespace benchmatrix
