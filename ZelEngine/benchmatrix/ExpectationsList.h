#pragma once
// The expectations of whole suite runs: per suite a JSON file naming the suite and, per bench, the
// verdict each test of the suite must reach there (and the requirements it must log). One list serves
// every chapter; each row is one benchcmd run.
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace benchmatrix {

class ExpectationsError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct TestExpectation
{
    bool passes = true;                    // "verdict": "passed" or "failed" (fail or abort)
    std::vector<std::string> requirements; // requirement numbers its section must name
    std::vector<std::string> lines;        // texts its section must hold
    std::vector<std::string> absent;       // requirement numbers or texts its section must not hold
    std::string reason;                    // why a conforming bench fails it
};

struct SuiteRow
{
    std::string list;   // the list file's stem, e.g. "logical-layer"
    std::size_t index = 0;
    std::string bench;  // below the programs' folder
    std::string suite;  // below the programs' folder
    std::string app = "benchcmd"; // the application benchcmd runs as (-app): its settings, report and exerciser folders
    std::string vif;    // empty: no -vif
    std::map<std::string, std::string> settings;
    std::string vendorList; // below the programs' folder: copied into the home's vendor-list folder
    std::string result; // empty: not checked
    // benchcmd's exit status: 0 for a suite that runs its tests, whatever their verdicts; a run that
    // stops before its first test (its initialisation failed) names its own ("exit").
    int exitStatus = 0;
    std::map<std::string, TestExpectation> tests; // by the test's label; none when the suite runs no test
    std::vector<std::string> output;
    // Texts some section of the report holds, a section without a verdict included (the
    // determination's lines).
    std::vector<std::string> report;

    // A name made of letters, digits and underscores, unique over every list.
    std::string name() const;
};

// The rows of one list file; a bad file is an error naming the file and the member.
std::vector<SuiteRow> ReadExpectations(const std::filesystem::path& file);

// The rows of every list file of a folder, in the order of the file names.
std::vector<SuiteRow> ReadExpectationsFolder(const std::filesystem::path& folder);

} // namespace benchmatrix
