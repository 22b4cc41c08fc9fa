// The inventory of analyzer scripts (docs/analyzer-scripts.md) against the tree: every script the
// chapter tests name stands in its table as the registry and the bench files have it (modelled,
// partly stated or stated, with the bench file's reason), and every finding of a modelled script
// names the fault and the row that show it: the fault exists, the row's bench switches it on, the
// row lists the finding's line with its test failing, and a fault-free row passes that test.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "benchsim/FaultSwitch.h"
#include "benchsim/analyzer/VerificationScripts.h"

// Named, so that its helpers meet no other test file's in a unity build.
namespace script_inventory {
namespace {

const std::filesystem::path kSource = BENCH_SOURCE_DIR;
const std::filesystem::path kInventory = kSource / "docs" / "analyzer-scripts.md";
const std::filesystem::path kBenches = kSource / "data" / "benches";

std::string TextOf(const std::filesystem::path& file)
{
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

rapidjson::Document JsonOf(const std::filesystem::path& file)
{
    rapidjson::Document document;
    document.Parse(TextOf(file).c_str());
    if (document.HasParseError() || !document.IsObject())
        ADD_FAILURE() << file << " is not a JSON object";
    return document;
}

// One row of a table of the inventory: its line number and its cells, each with its code spans.
struct TableRow {
    std::size_t line = 0;
    std::vector<std::string> cells;
    std::vector<std::vector<std::string>> spans;
};

std::vector<std::string> CodeSpans(const std::string& cell)
{
    static const std::regex span("`([^`]*)`");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(cell.begin(), cell.end(), span); it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1]);
    return found;
}

// The rows of the table under the heading, header and rule left out.
std::vector<TableRow> TableUnder(const std::string& heading)
{
    std::istringstream lines(TextOf(kInventory));
    std::vector<TableRow> rows;
    bool inSection = false;
    std::size_t number = 0;
    std::size_t tableLine = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        if (line.starts_with("## "))
            inSection = line == "## " + heading;
        if (!inSection || !line.starts_with("|")) {
            tableLine = 0;
            continue;
        }
        if (++tableLine <= 2)
            continue;
        TableRow row{number, {}, {}};
        std::string cell;
        std::istringstream cells(line.substr(1));
        while (std::getline(cells, cell, '|')) {
            const auto first = cell.find_first_not_of(' ');
            row.cells.push_back(first == std::string::npos ? "" : cell.substr(first, cell.find_last_not_of(' ') - first + 1));
            row.spans.push_back(CodeSpans(row.cells.back()));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// The scripts the chapter tests name, as the literals of their sources give them.
std::set<std::string> ScriptsTheTestsName()
{
    std::set<std::string> named;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kSource / "Applications" / "USB4" / "fabrictests")) {
        const std::string path = entry.path().string();
        if (!entry.is_regular_file() || path.find("/tests/") != std::string::npos ||
            (entry.path().extension() != ".cpp" && entry.path().extension() != ".h"))
            continue;
        // Each string literal that ends in ".vse".
        const std::string text = TextOf(entry.path());
        for (std::size_t end = text.find(".vse\""); end != std::string::npos; end = text.find(".vse\"", end + 1)) {
            const std::size_t open = text.find_last_of("\"\n", end);
            if (open != std::string::npos && text[open] == '"' && text.find('\\', open) > end)
                named.insert(text.substr(open + 1, end + 4 - open - 1));
        }
    }
    return named;
}

// Each bench file's stated scripts, by script: bench file name to summary.
std::map<std::string, std::map<std::string, std::string>> StatedScripts()
{
    std::map<std::string, std::map<std::string, std::string>> stated;
    for (const auto& entry : std::filesystem::directory_iterator(kBenches)) {
        if (entry.path().extension() != ".json")
            continue;
        const rapidjson::Document bench = JsonOf(entry.path());
        if (!bench.IsObject() || !bench.HasMember("analyzer") || !bench["analyzer"].IsObject() ||
            !bench["analyzer"].HasMember("scripts") || !bench["analyzer"]["scripts"].IsObject())
            continue;
        for (const auto& script : bench["analyzer"]["scripts"].GetObject()) {
            const auto& verdict = script.value;
            const bool hasSummary = verdict.IsObject() && verdict.HasMember("summary") && verdict["summary"].IsString();
            stated[script.name.GetString()][entry.path().filename().string()] =
                hasSummary ? verdict["summary"].GetString() : "";
        }
    }
    return stated;
}

// The faults a bench file switches on, its bases' included.
std::set<std::string> FaultsOf(const std::string& bench)
{
    std::set<std::string> faults;
    std::string file = bench;
    for (int depth = 0; depth < 8 && !file.empty(); ++depth) {
        if (!std::filesystem::exists(kBenches / file))
            break;
        const rapidjson::Document document = JsonOf(kBenches / file);
        if (document.IsObject() && document.HasMember("faults") && document["faults"].IsArray())
            for (const auto& fault : document["faults"].GetArray())
                if (fault.IsString())
                    faults.insert(fault.GetString());
        file = document.IsObject() && document.HasMember("base") && document["base"].IsString()
                   ? document["base"].GetString()
                   : "";
    }
    return faults;
}

// A test of a row of an expectations list: its verdict and the lines it lists.
struct ListedTest {
    bool passes = false;
    std::vector<std::string> lines;
};

struct ListedRow {
    std::string list;
    std::string bench; // its file name
    std::set<std::string> faults; // its bench's
    std::map<std::string, ListedTest> tests;
};

std::vector<ListedRow> ExpectationRows()
{
    std::vector<ListedRow> rows;
    std::map<std::string, std::set<std::string>> faults;
    for (const auto& entry : std::filesystem::directory_iterator(kBenches / "expectations")) {
        const rapidjson::Document list = JsonOf(entry.path());
        if (!list.IsObject() || !list.HasMember("rows") || !list["rows"].IsArray())
            continue;
        for (const auto& row : list["rows"].GetArray()) {
            if (!row.IsObject() || !row.HasMember("bench") || !row["bench"].IsString())
                continue;
            const std::string bench = std::filesystem::path(row["bench"].GetString()).filename().string();
            if (!faults.contains(bench))
                faults[bench] = FaultsOf(bench);
            ListedRow listed{entry.path().stem().string(), bench, faults[bench], {}};
            if (row.HasMember("tests") && row["tests"].IsObject())
                for (const auto& test : row["tests"].GetObject()) {
                    ListedTest& t = listed.tests[test.name.GetString()];
                    t.passes = test.value.HasMember("verdict") && std::string(test.value["verdict"].GetString()) == "passed";
                    if (test.value.HasMember("lines") && test.value["lines"].IsArray())
                        for (const auto& line : test.value["lines"].GetArray())
                            t.lines.push_back(line.GetString());
                }
            rows.push_back(std::move(listed));
        }
    }
    return rows;
}

// Whether a test of the row labelled `label` (a test's number, or more of its label where the suite
// runs it in iterations) matches.
template <typename Matches>
bool AnyTestOf(const ListedRow& row, const std::string& label, Matches matches)
{
    return std::any_of(row.tests.begin(), row.tests.end(), [&](const auto& test) {
        return (test.first == label || test.first.starts_with(label + " ")) && matches(test.second);
    });
}

constexpr const char* kScriptsHeading = "Scripts the suites run";
constexpr const char* kFindingsHeading = "Findings of the modelled scripts";
constexpr const char* kNoFault = "—";

class AnalyzerScriptInventory : public ::testing::Test
{
protected:
    const std::vector<TableRow> m_Scripts = TableUnder(kScriptsHeading);
    const std::vector<TableRow> m_Findings = TableUnder(kFindingsHeading);

    // The table's "how" of each script.
    std::map<std::string, std::string> howOf() const
    {
        std::map<std::string, std::string> how;
        for (const TableRow& row : m_Scripts)
            if (row.cells.size() >= 2 && !row.spans[0].empty())
                how[row.spans[0][0]] = row.cells[1];
        return how;
    }
};

TEST_F(AnalyzerScriptInventory, EveryScriptTheTestsNameStandsInTheTableOnce)
{
    const std::set<std::string> named = ScriptsTheTestsName();
    ASSERT_GT(named.size(), 100u) << "the chapter tests' scripts are read";
    ASSERT_GT(m_Scripts.size(), 100u) << kInventory << ": the table under \"## " << kScriptsHeading << "\" is read";
    std::set<std::string> listed;
    for (const TableRow& row : m_Scripts) {
        ASSERT_FALSE(row.spans.empty() || row.spans[0].empty()) << kInventory << ":" << row.line << ": no script";
        EXPECT_TRUE(listed.insert(row.spans[0][0]).second) << kInventory << ":" << row.line << ": listed twice";
        EXPECT_TRUE(named.contains(row.spans[0][0])) << kInventory << ":" << row.line << ": no test names it";
    }
    for (const std::string& script : named)
        EXPECT_TRUE(listed.contains(script)) << script << " (named by a chapter test) is not in " << kInventory;
}

TEST_F(AnalyzerScriptInventory, EachScriptIsModelledOrStatedAsTheTableSays)
{
    const auto stated = StatedScripts();
    for (const TableRow& row : m_Scripts) {
        ASSERT_EQ(row.cells.size(), 4u) << kInventory << ":" << row.line << ": | script | how | model | reason |";
        const std::string& script = row.spans[0][0];
        const std::string& how = row.cells[1];
        SCOPED_TRACE(kInventory.string() + ":" + std::to_string(row.line) + ": " + script);
        const bool modelled = ModelledScript::Find(script) != nullptr;
        const auto statedBy = stated.find(script);
        if (how == "modelled") {
            EXPECT_TRUE(modelled) << "no modelled script of that name is registered";
            EXPECT_EQ(statedBy, stated.end()) << "a bench file states part of it: \"partly stated\"";
        } else if (how == "partly stated") {
            EXPECT_TRUE(modelled) << "no modelled script of that name is registered";
        } else {
            EXPECT_EQ(how, "stated") << "how: modelled, partly stated or stated";
            EXPECT_FALSE(modelled) << "it is registered as modelled";
        }
        if (how != "stated") {
            ASSERT_EQ(row.spans[2].size(), 1u) << "the model's source file below Platform/benchsim/";
            EXPECT_NE(TextOf(kSource / "Platform" / "benchsim" / row.spans[2][0]).find('"' + script + '"'),
                      std::string::npos)
                << row.spans[2][0] << " does not define it";
        }
        if (how == "modelled")
            continue;
        // `bench.json`: "the reason, as that bench file's summary states it"
        static const std::regex reason("^`([^`]+)`: \"(.+)\"$");
        std::smatch match;
        ASSERT_TRUE(std::regex_match(row.cells[3], match, reason)) << "reason: `<bench file>`: \"<its summary's words>\"";
        ASSERT_NE(statedBy, stated.end()) << "no bench file states it";
        const auto bench = statedBy->second.find(match[1]);
        ASSERT_NE(bench, statedBy->second.end()) << match[1] << " does not state it";
        EXPECT_NE(bench->second.find(match[2]), std::string::npos) << match[1] << "'s summary does not say \"" << match[2] << '"';
    }
}

TEST_F(AnalyzerScriptInventory, EveryRegisteredScriptStandsInTheTable)
{
    const std::map<std::string, std::string> how = howOf();
    for (const ModelledScript* script : ModelledScript::All())
        EXPECT_TRUE(how.contains(script->name())) << script->name() << " is modelled but not in " << kInventory;
}

TEST_F(AnalyzerScriptInventory, EachModelledScriptListsItsFindings)
{
    const std::map<std::string, std::string> how = howOf();
    ASSERT_GT(m_Findings.size(), 100u) << kInventory << ": the table under \"## " << kFindingsHeading << "\" is read";
    std::set<std::string> withFindings;
    for (const TableRow& row : m_Findings) {
        ASSERT_EQ(row.cells.size(), 4u) << kInventory << ":" << row.line << ": | script | finding | fault | row |";
        ASSERT_FALSE(row.spans[0].empty()) << kInventory << ":" << row.line << ": no script";
        const auto script = how.find(row.spans[0][0]);
        EXPECT_TRUE(script != how.end() && script->second != "stated")
            << kInventory << ":" << row.line << ": " << row.spans[0][0] << " is not a modelled script of the table";
        withFindings.insert(row.spans[0][0]);
    }
    for (const auto& [script, kind] : how)
        EXPECT_TRUE(kind == "stated" || withFindings.contains(script)) << script << " lists no finding in " << kInventory;
}

TEST_F(AnalyzerScriptInventory, EachFindingsFaultFailsItsTestInItsRowWithItsLine)
{
    const std::vector<ListedRow> rows = ExpectationRows();
    ASSERT_GT(rows.size(), 400u) << "the expectations lists are read";
    unsigned shown = 0;
    for (const TableRow& row : m_Findings) {
        if (row.cells.size() != 4 || row.spans[0].empty())
            continue;
        SCOPED_TRACE(kInventory.string() + ":" + std::to_string(row.line));
        if (row.cells[2] == kNoFault) {
            EXPECT_TRUE(row.cells[3].starts_with("none: ")) << "a finding without a fault says why: \"none: <why>\"";
            continue;
        }
        // | `script` | `line` | `fault` | `list` `bench.json` `test` |
        ASSERT_EQ(row.spans[1].size(), 1u) << "the finding's line, as the row lists it";
        ASSERT_EQ(row.spans[2].size(), 1u) << "the fault";
        ASSERT_EQ(row.spans[3].size(), 3u) << "the row: `<list>` `<bench file>` `<test>`";
        const std::string& line = row.spans[1][0];
        const std::string& fault = row.spans[2][0];
        const std::string& list = row.spans[3][0];
        const std::string& bench = row.spans[3][1];
        const std::string& label = row.spans[3][2];
        EXPECT_NE(FaultCatalogue::Find(fault), nullptr) << fault << " is no fault switch (benchsim faults)";
        EXPECT_TRUE(FaultsOf(bench).contains(fault)) << bench << " does not switch " << fault << " on";
        const auto listed = std::find_if(rows.begin(), rows.end(), [&](const ListedRow& r) {
            return r.list == list && r.bench == bench && AnyTestOf(r, label, [&](const ListedTest& test) {
                       return !test.passes && std::find(test.lines.begin(), test.lines.end(), line) != test.lines.end();
                   });
        });
        EXPECT_TRUE(listed != rows.end()) << "no row of " << list << ".json on " << bench << " lists " << label
                                      << " failed with the line \"" << line << '"';
        const bool passesConforming = std::any_of(rows.begin(), rows.end(), [&](const ListedRow& r) {
            return r.faults.empty() && AnyTestOf(r, label, [](const ListedTest& test) { return test.passes; });
        });
        EXPECT_TRUE(passesConforming) << "no fault-free row passes " << label;
        ++shown;
    }
    EXPECT_GT(shown, 50u) << "the findings' faults are read";
}

} // namespace
} // namespace script_inventory
