#include "RowCheck.h"

#include "ReportSections.h"

#include <set>

namespace suiteruns {
namespace {

bool IsRequirementNumber(const std::string& text)
{
    return text.find_first_not_of("0123456789.") == std::string::npos;
}

void CheckSection(const std::string& label, const TestExpectation& expected, const ReportSection& section,
                  std::vector<std::string>& differences)
{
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

std::vector<std::string> CheckRow(const SuiteRow& row, const SuiteRunResult& run)
{
    std::vector<std::string> differences;
    for (const std::string& text : row.output)
        if (run.output.find(text) == std::string::npos)
            differences.push_back("the console does not show \"" + text + "\"");
    if (run.report.empty()) {
        differences.push_back("no report was written");
        return differences;
    }
    if (!row.result.empty() && ReadSuiteResult(run.report) != row.result)
        differences.push_back("suite result \"" + ReadSuiteResult(run.report) + "\", expected \"" + row.result + "\"");
    const std::vector<ReportSection> sections = ReadReportSections(run.report);
    std::set<std::string> seen;
    for (const ReportSection& section : sections) {
        if (!section.isTest)
            continue;
        const auto expected = row.tests.find(section.label);
        if (expected == row.tests.end()) {
            differences.push_back(section.label + ": ran, but the row does not list it");
            continue;
        }
        seen.insert(section.label);
        CheckSection(section.label, expected->second, section, differences);
    }
    for (const auto& [label, expected] : row.tests)
        if (seen.count(label) == 0)
            differences.push_back(label + ": did not run");
    return differences;
}

} // namespace suiteruns
