#include "RowCheck.h"

#include "ReportSections.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace benchmatrix {
namespace {

bool IsRequirementNumber(const std::string& text)
{
    return text.find_first_not_of("0123456789.") == std::string::npos;
}

std::string Times(std::size_t count)
{
    return count == 1 ? "once" : std::to_string(count) + " times";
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
    // A line listed more than once (one for each cycle of a test that logs it in each) is held as
    // many times.
    std::map<std::string, std::size_t> listed;
    for (const std::string& line : expected.lines)
        ++listed[line];
    for (const std::string& line : expected.lines) {
        const auto times = listed.find(line);
        if (times == listed.end())
            continue;
        const std::size_t held = TimesHeld(section.text, line);
        if (held == 0)
            differences.push_back(label + ": \"" + line + "\" is not logged");
        else if (held < times->second)
            differences.push_back(label + ": \"" + line + "\" is logged " + Times(held) + ", listed " + Times(times->second));
        listed.erase(times);
    }
    for (const std::string& text : expected.absent)
        if (IsRequirementNumber(text) ? NamesRequirement(section.text, text) : HoldsLine(section.text, text))
            differences.push_back(label + ": \"" + text + "\" is logged");
}

} // namespace

// Each "(<name>: <number>)", where a name is letters and digits and a number two or more such parts
// joined by dots; read in one pass (a regular expression cost more than the rest of the table).
std::vector<std::string> LoggedRequirements(const std::string& text)
{
    const auto isWordChar = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    const auto wordEnd = [&](std::size_t at) {
        while (at < text.size() && isWordChar(text[at]))
            ++at;
        return at;
    };
    std::vector<std::string> numbers;
    for (std::size_t open = text.find('('); open != std::string::npos; open = text.find('(', open + 1)) {
        const std::size_t name = open + 1;
        const std::size_t nameEnd = wordEnd(name);
        if (nameEnd == name || text.compare(nameEnd, 2, ": ") != 0)
            continue;
        const std::size_t number = nameEnd + 2;
        std::size_t end = wordEnd(number);
        if (end == number)
            continue;
        std::size_t parts = 1;
        while (end < text.size() && text[end] == '.' && wordEnd(end + 1) > end + 1) {
            end = wordEnd(end + 1);
            ++parts;
        }
        if (parts < 2 || end >= text.size() || text[end] != ')')
            continue;
        const std::string found = text.substr(number, end - number);
        if (std::find(numbers.begin(), numbers.end(), found) == numbers.end())
            numbers.push_back(found);
        open = end;
    }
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
    if (run.endedAtLimit)
        outcome.rowDifferences.push_back("the run took longer than " + std::to_string(run.endedAtLimit->count()) +
                                         " s: it was ended, with all it started");
    if (run.exitStatus != row.exitStatus)
        outcome.rowDifferences.push_back("benchcmd exited with " + std::to_string(run.exitStatus) + ", expected " +
                                         std::to_string(row.exitStatus));
    for (const std::string& text : row.output)
        if (!HoldsLine(run.output, text))
            outcome.rowDifferences.push_back("the console does not show \"" + text + "\"");
    if (run.report.empty())
        outcome.rowDifferences.push_back("no report was written");
    else if (!row.result.empty() && ReadSuiteResult(run.report) != row.result)
        outcome.rowDifferences.push_back("suite result \"" + ReadSuiteResult(run.report) + "\", expected \"" + row.result + "\"");
    const std::vector<ReportSection> sections = ReadReportSections(run.report);
    for (const std::string& text : row.report)
        if (std::none_of(sections.begin(), sections.end(),
                         [&](const ReportSection& section) { return HoldsLine(section.text, text); }))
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
