// The README's `make run` commands against the matrix's rows: each command that names a suite and a
// bench runs as some row of the expectations list runs (suite, bench, VIF, settings, the vendor list
// copied first), and every bench the chapter table names has a command, so that the README and the
// matrix cannot part.
#include "ExpectationsList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::filesystem::path kSource = BENCHMATRIX_SOURCE_FOLDER;

std::string ReadText(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return std::move(text).str();
}

// One `make run` (or `make run-xhci`) command of the README, its variables as make takes them.
struct ReadmeCommand
{
    std::size_t line = 0;
    std::string text;
    std::size_t offset = 0; // where it starts in the README
    std::map<std::string, std::string> variables;
};

std::vector<ReadmeCommand> MakeRunCommands(const std::string& readme)
{
    static const std::regex command(R"(make run(-xhci)?((?:[ \t]+[A-Z_]+=(?:'[^'\n]*'|[^\s`'#]+))+))");
    static const std::regex variable(R"(([A-Z_]+)=('([^'\n]*)'|[^\s`'#]+))");
    std::vector<ReadmeCommand> found;
    for (auto it = std::sregex_iterator(readme.begin(), readme.end(), command); it != std::sregex_iterator(); ++it) {
        ReadmeCommand c;
        c.text = it->str();
        c.offset = static_cast<std::size_t>(it->position());
        c.line = static_cast<std::size_t>(std::count(readme.begin(), readme.begin() + it->position(), '\n')) + 1;
        const std::string assignments = (*it)[2];
        for (auto v = std::sregex_iterator(assignments.begin(), assignments.end(), variable); v != std::sregex_iterator(); ++v)
            c.variables[(*v)[1]] = (*v)[3].matched ? (*v)[3].str() : (*v)[2].str();
        if ((*it)[1].matched)
            c.variables["SUITE"] = "XhciDeviceFramework.daduvuvi";
        const bool placeholder = std::any_of(c.variables.begin(), c.variables.end(),
                                             [](const auto& v) { return v.second.find('<') != std::string::npos; });
        if (!placeholder && c.variables.count("SUITE") != 0 && c.variables.count("BENCH") != 0)
            found.push_back(std::move(c));
    }
    return found;
}

// SETTINGS='A=1 B=2' as the run gives them.
std::map<std::string, std::string> SettingsOf(const ReadmeCommand& c)
{
    std::map<std::string, std::string> settings;
    const auto given = c.variables.find("SETTINGS");
    if (given == c.variables.end())
        return settings;
    std::istringstream words(given->second);
    std::string word;
    while (words >> word)
        settings[word.substr(0, word.find('='))] = word.find('=') == std::string::npos ? "" : word.substr(word.find('=') + 1);
    return settings;
}

bool RunsAsRow(const ReadmeCommand& c, const std::string& readme, const benchmatrix::SuiteRow& row)
{
    const auto vif = c.variables.find("VIF");
    const std::string before = readme.substr(0, c.offset);
    const bool listCopied = row.vendorList.empty() || before.find("cp build/bin/" + row.vendorList) != std::string::npos;
    return row.suite == c.variables.at("SUITE") && row.bench == "benches/" + c.variables.at("BENCH") &&
           row.vif == (vif == c.variables.end() ? "" : vif->second) && row.settings == SettingsOf(c) && listCopied;
}

// The bench files the chapter table names in its last column.
std::vector<std::string> ChapterTableBenches(const std::string& readme)
{
    const std::size_t start = readme.find("## The chapter suites");
    const std::size_t end = readme.find("\n## ", start + 1);
    std::istringstream table(readme.substr(start, end - start));
    static const std::regex bench(R"(`([A-Za-z0-9_.-]+\.json)`)");
    std::vector<std::string> benches;
    for (std::string line; std::getline(table, line);) {
        if (line.rfind("| `", 0) != 0)
            continue;
        const std::string last = line.substr(line.rfind('|', line.size() - 2));
        for (auto it = std::sregex_iterator(last.begin(), last.end(), bench); it != std::sregex_iterator(); ++it)
            benches.push_back((*it)[1]);
    }
    return benches;
}

class ReadmeCommands : public ::testing::Test
{
protected:
    const std::string m_Readme = ReadText(kSource / "README.md");
    const std::vector<benchmatrix::SuiteRow> m_Rows =
        benchmatrix::ReadExpectationsFolder(kSource / "data" / "benches" / "expectations");
    const std::vector<ReadmeCommand> m_Commands = MakeRunCommands(m_Readme);
};

TEST_F(ReadmeCommands, EachRunsAsARowOfTheMatrix)
{
    ASSERT_GT(m_Commands.size(), 40u) << "the chapter table's commands are read";
    for (const ReadmeCommand& c : m_Commands) {
        const bool found = std::any_of(m_Rows.begin(), m_Rows.end(),
                                       [&](const benchmatrix::SuiteRow& row) { return RunsAsRow(c, m_Readme, row); });
        EXPECT_TRUE(found) << "README.md:" << c.line << ": " << c.text
                           << "\n  runs as no row of data/benches/expectations/ (suite, bench, VIF, settings, the "
                              "vendor list copied first)";
    }
}

TEST_F(ReadmeCommands, EveryBenchOfTheChapterTableHasOne)
{
    const std::vector<std::string> benches = ChapterTableBenches(m_Readme);
    ASSERT_GT(benches.size(), 30u) << "the chapter table is read";
    for (const std::string& bench : benches) {
        const bool run = std::any_of(m_Commands.begin(), m_Commands.end(),
                                     [&](const ReadmeCommand& c) { return c.variables.at("BENCH") == bench; });
        EXPECT_TRUE(run) << bench << " of the chapter table has no make run command in the README";
    }
}

// The reading itself, on commands as the README writes them.
TEST(ReadmeCommandReading, TakesTheVariablesOfEachCommandAndLeavesUsageLinesOut)
{
    const std::string text = "`make run SUITE=<suite> BENCH=<bench file>` runs another suite\n"
                             "```\nmake run SUITE=suites/A.daduvuvi BENCH=a.json VIF=vifs/a.xml   # TD 4.005 fails\n"
                             "make run SUITE=suites/T.daduvuvi BENCH=t.json SETTINGS='TimeCalcFolder=tools/t/ X=1'\n"
                             "make run-xhci BENCH=x.json\nmake run\n```\n";
    const std::vector<ReadmeCommand> commands = MakeRunCommands(text);
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].line, 3u);
    EXPECT_EQ(commands[0].variables, (std::map<std::string, std::string>{
                                         {"SUITE", "suites/A.daduvuvi"}, {"BENCH", "a.json"}, {"VIF", "vifs/a.xml"}}));
    EXPECT_EQ(SettingsOf(commands[1]), (std::map<std::string, std::string>{{"TimeCalcFolder", "tools/t/"}, {"X", "1"}}));
    EXPECT_EQ(commands[2].variables.at("SUITE"), "XhciDeviceFramework.daduvuvi");
}

} // namespace
