#pragma once
// What a suite's HTML report says of each test: its section's heading, verdict and text.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace benchmatrix {

struct ReportSection
{
    std::string label;       // the heading: the suite's label of the function
    bool isTest = false;     // a test (it has a verdict), not an init, clean-up or summary section
    bool passed = false;
    std::string text;        // the section's entries, markup removed, entities decoded
};

std::vector<ReportSection> ReadReportSections(std::string_view html);

// How many warning entries the report holds.
std::size_t CountWarnings(std::string_view html);

// The suite's result in the report's head ("passed", "failed", ...); empty when none is given.
std::string ReadSuiteResult(std::string_view html);

// Markup removed and the report's character entities decoded.
std::string PlainText(std::string_view html);

// Whether text names the requirement number as a whole number (8.2.2.4.1 does not name 8.2.2.4.11).
bool NamesRequirement(std::string_view text, std::string_view number);

// Whether text holds `line`, a number at either end of it whole: "Failures: 1" is not held by
// "Failures: 15000", nor "5 ms" by "25 ms".
bool HoldsLine(std::string_view text, std::string_view line);
// At how many places, none over another, text holds `line` (not empty) so.
std::size_t TimesHeld(std::string_view text, std::string_view line);

} // namespace benchmatrix
