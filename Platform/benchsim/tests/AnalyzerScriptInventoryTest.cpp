// The inventory of analyzer scripts (docs/analyzer-scripts.md) against the tree: every script the
// chapter tests name stands in its table as the registry and the bench files have it (modelled,
// partly stated or stated, with the bench file's reason); the findings table holds each modelled
// script's findings as its model lists them, both ways; and every finding names the fault and the
// row that show it: the fault exists, the row's bench switches it on, the row lists the finding's
// line with its test failing, and a fault-free row passes that test.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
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

// A finding's line as the table gives it: its sentence's closing blank or line end left out.
std::string_view Sentence(std::string_view line)
{
    line.remove_suffix(line.size() - (line.find_last_not_of(" \n") + 1));
    return line;
}

constexpr std::string_view kPlace = "{}";

// Whether `text` is a line the finding `line` gives: each of its literal parts whole and in order,
// and in each "{}" place a value of at least one character, nothing before the first part or after
// the last.
bool GivesLine(std::string_view line, std::string_view text)
{
    std::vector<std::string_view> parts;
    for (std::size_t from = 0;;) {
        const std::size_t place = line.find(kPlace, from);
        parts.push_back(line.substr(from, place == std::string_view::npos ? std::string_view::npos : place - from));
        if (place == std::string_view::npos)
            break;
        from = place + kPlace.size();
    }
    if (!text.starts_with(parts.front()))
        return false;
    // Where the text may stand after each part: a value before each part but the first.
    std::set<std::size_t> ends{parts.front().size()};
    for (std::size_t i = 1; i < parts.size(); ++i) {
        std::set<std::size_t> next;
        for (const std::size_t end : ends)
            for (std::size_t at = end + 1; at <= text.size(); ++at)
                if (text.substr(at).starts_with(parts[i]) && (i + 1 < parts.size() || at + parts[i].size() == text.size()))
                    next.insert(at + parts[i].size());
        ends = std::move(next);
    }
    return ends.contains(text.size());
}

// How much of the finding's own text a row shows: for a finding no fault reaches, the row gives the
// line exactly, "{}"s and all; otherwise a line it gives, its values in, whole. Both count the line's
// literal characters, and leave out its closing blank or line end. Nothing when the row is neither.
std::optional<std::size_t> RowShowsFinding(std::string_view line, std::string_view text, bool withFault)
{
    const std::string_view sentence = Sentence(line);
    std::size_t places = 0;
    for (std::size_t at = sentence.find(kPlace); at != std::string_view::npos; at = sentence.find(kPlace, at + kPlace.size()))
        ++places;
    const std::size_t literal = sentence.size() - places * kPlace.size();
    if (withFault ? GivesLine(sentence, text) : text == sentence)
        return literal;
    return std::nullopt;
}

// The count a line ends with (": 254", a sentence's closing full stop aside), if it ends with one.
std::optional<std::string> TrailingCount(std::string_view line)
{
    if (line.ends_with('.'))
        line.remove_suffix(1);
    const std::size_t colon = line.rfind(": ");
    if (colon == std::string_view::npos || colon + 2 == line.size() ||
        line.find_first_not_of("0123456789", colon + 2) != std::string_view::npos)
        return std::nullopt;
    return std::string(line.substr(colon + 2));
}

// The most failures a script's report reaches the test's log with; above it the log shows their count.
constexpr unsigned kFailuresExplained = 20;

// The failures a report's count line names ("Check Trace for Errors (Found 255 Failures)"); nothing for
// another line.
std::optional<unsigned> ReportedFailures(const std::string& line)
{
    static const std::regex countLine("^Check Trace for Errors \\(Found (\\d+) Failures\\)$");
    std::smatch match;
    if (!std::regex_match(line, match, countLine))
        return std::nullopt;
    return static_cast<unsigned>(std::stoul(match[1]));
}

constexpr const char* kScriptsHeading = "Scripts the suites run";
constexpr const char* kFindingsHeading = "Findings of the modelled scripts";
constexpr const char* kHoldsHeading = "What each finding holds";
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
        // | `script` | `finding` | `fault` | `list` `bench.json` `test` [`the test's line`] |
        ASSERT_EQ(row.spans[1].size(), 1u) << "the finding's line, as the row lists it";
        ASSERT_EQ(row.spans[2].size(), 1u) << "the fault";
        ASSERT_TRUE(row.spans[3].size() >= 3u && row.spans[3].size() <= 5u)
            << "the row: `<list>` `<bench file>` `<test>`, the test's own line where it shows the finding by one, and "
               "the report's count line where the script's failures are above 20";
        // The line the row lists: the finding's own, or the test's line for it, with the count that tells it apart.
        const std::string& line = row.spans[3].size() >= 4 ? row.spans[3][3] : row.spans[1][0];
        const std::optional<std::string> count = TrailingCount(line);
        if (count && row.spans[3].size() >= 4) {
            EXPECT_EQ(TrailingCount(row.spans[1][0]), count)
                << "the finding names the count of the test's line \"" << line << '"';
        }
        // Above 20 failures the report shows the count in the script's explanation's place, never its line.
        const std::optional<unsigned> reported = row.spans[3].size() == 5 ? ReportedFailures(row.spans[3][4]) : std::nullopt;
        if (row.spans[3].size() == 5) {
            EXPECT_TRUE(reported && *reported > kFailuresExplained)
                << "the report's count line: \"Check Trace for Errors (Found <more than 20> Failures)\"";
        }
        if (count && std::stoull(*count) > kFailuresExplained) {
            EXPECT_TRUE(reported && *reported >= std::stoull(*count))
                << "a finding counted above 20 reaches the report as the count line of its script's failures: name it";
        }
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
        if (row.spans[3].size() == 5) {
            const std::string& countLine = row.spans[3][4];
            EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const ListedRow& r) {
                return r.list == list && r.bench == bench && AnyTestOf(r, label, [&](const ListedTest& test) {
                           return std::find(test.lines.begin(), test.lines.end(), countLine) != test.lines.end();
                       });
            })) << "no row of " << list << ".json on " << bench << " lists " << label << " with \"" << countLine << '"';
        }
        const bool passesConforming = std::any_of(rows.begin(), rows.end(), [&](const ListedRow& r) {
            return r.faults.empty() && AnyTestOf(r, label, [](const ListedTest& test) { return test.passes; });
        });
        EXPECT_TRUE(passesConforming) << "no fault-free row passes " << label;
        ++shown;
    }
    EXPECT_GT(shown, 50u) << "the findings' faults are read";
}

// The findings table's rows of each script, by the script.
std::map<std::string, std::vector<const TableRow*>> RowsByScript(const std::vector<TableRow>& findings)
{
    std::map<std::string, std::vector<const TableRow*>> rows;
    for (const TableRow& row : findings)
        if (row.cells.size() == 4 && !row.spans[0].empty() && row.spans[1].size() == 1)
            rows[row.spans[0][0]].push_back(&row);
    return rows;
}

// The finding of the script's model a row shows (`without` left out of the model): the one whose line
// gives most of its text; null when none does, or two give as much.
const ScriptFinding* FindingOf(const ModelledScript& script, const TableRow& row, const ScriptFinding* without = nullptr)
{
    const ScriptFinding* best = nullptr;
    std::size_t most = 0;
    bool tie = false;
    for (const ScriptFinding* finding : script.findings())
        if (const std::optional<std::size_t> own = finding == without ? std::nullopt
                                                                      : RowShowsFinding(finding->line(), row.spans[1][0],
                                                                                        row.cells[2] != kNoFault)) {
            tie = best && *own == most;
            if (!best || *own > most) {
                best = finding;
                most = *own;
            }
        }
    return tie ? nullptr : best;
}

// The findings the model of each script lists, taken from the model itself: every line its check can
// report stands in the table, with its fault and row or the reason none can reach it.
TEST_F(AnalyzerScriptInventory, EveryFindingOfEachModelStandsInTheTable)
{
    const std::map<std::string, std::string> how = howOf();
    const auto rows = RowsByScript(m_Findings);
    unsigned findings = 0;
    for (const ModelledScript* script : ModelledScript::All()) {
        if (!how.contains(script->name()))
            continue;
        SCOPED_TRACE(script->name());
        const auto listed = rows.find(script->name());
        const std::vector<const TableRow*> ofScript = listed == rows.end() ? std::vector<const TableRow*>{} : listed->second;
        for (const ScriptFinding* finding : script->findings()) {
            ++findings;
            const bool shown = std::any_of(ofScript.begin(), ofScript.end(),
                                           [&](const TableRow* row) { return FindingOf(*script, *row) == finding; });
            EXPECT_TRUE(shown) << kInventory << " holds no row of " << script->name() << "'s finding \""
                               << finding->line()
                               << "\": add one with its fault and row, or \"none: <why>\" with the line as it stands";
        }
        if (script->findings().empty()) {
            ASSERT_EQ(ofScript.size(), 1u) << "a script that judges nothing has one row, which says so";
            EXPECT_EQ(ofScript.front()->cells[2], kNoFault);
            EXPECT_NE(ofScript.front()->cells[3].find("judges nothing"), std::string::npos)
                << kInventory << ":" << ofScript.front()->line << ": \"none: it ... judges nothing; ...\"";
        }
    }
    EXPECT_GT(findings, 200u) << "the models' findings are read";
}

// Each row of the findings table is one of the findings its script's model lists.
TEST_F(AnalyzerScriptInventory, EachRowIsAFindingOfItsScriptsModel)
{
    for (const auto& [name, rows] : RowsByScript(m_Findings)) {
        const ModelledScript* script = ModelledScript::Find(name);
        if (!script || script->findings().empty())
            continue;
        for (const TableRow* row : rows)
            EXPECT_NE(FindingOf(*script, *row), nullptr)
                << kInventory << ":" << row->line << ": \"" << row->spans[1][0] << "\" is no one finding of " << name
                << "'s model: one finding's line whole, its values in, or, without a fault, the line as it stands";
    }
}

// A row is its finding's alone: with the finding taken out of its model, the row is no other one's.
TEST_F(AnalyzerScriptInventory, ARowOfAFindingTakenOutOfItsModelIsNoOtherFindings)
{
    unsigned rows = 0;
    for (const auto& [name, ofScript] : RowsByScript(m_Findings)) {
        const ModelledScript* script = ModelledScript::Find(name);
        if (!script)
            continue;
        for (const TableRow* row : ofScript) {
            const ScriptFinding* finding = FindingOf(*script, *row);
            if (!finding)
                continue;
            ++rows;
            const ScriptFinding* other = FindingOf(*script, *row, finding);
            EXPECT_EQ(other, nullptr) << kInventory << ":" << row->line << ": \"" << row->spans[1][0] << "\" passes as \""
                                      << (other ? other->line() : "") << "\" without \"" << finding->line() << '"';
        }
    }
    EXPECT_GT(rows, 200u) << "the table's rows are read";
}

// Each finding of each modelled script stands once in the table of what it holds, marked from the
// table's words, with what it leaves unjudged named by what it is; a script that judges nothing has one
// row, with nothing marked.
TEST_F(AnalyzerScriptInventory, EachFindingIsMarkedWithWhatItHolds)
{
    static const std::set<std::string> kMarks{"time both ways", "time at most", "time at least", "order",
                                              "pairing by content", "both sides"};
    static const std::regex kLeft("^(time|order|pairing|both sides): .+");
    const std::vector<TableRow> rows = TableUnder(kHoldsHeading);
    ASSERT_GT(rows.size(), 200u) << kInventory << ": the table under \"## " << kHoldsHeading << "\" is read";
    const std::map<std::string, std::string> how = howOf();
    std::map<std::pair<std::string, std::string>, unsigned> marked;
    for (const TableRow& row : rows) {
        SCOPED_TRACE(kInventory.string() + ":" + std::to_string(row.line));
        ASSERT_EQ(row.cells.size(), 4u) << "| script | finding | holds | left, and why |";
        ASSERT_EQ(row.spans[0].size(), 1u) << "the script";
        ASSERT_EQ(row.spans[1].size(), 1u) << "the finding's line as the model has it";
        ++marked[{row.spans[0][0], row.spans[1][0]}];
        const std::string& holds = row.cells[2];
        if (holds != kNoFault) {
            std::istringstream marks(holds);
            for (std::string mark; std::getline(marks, mark, ',');) {
                mark.erase(0, mark.find_first_not_of(' '));
                EXPECT_TRUE(kMarks.contains(mark)) << "\"" << mark << "\" is none of the table's marks";
            }
        }
        EXPECT_TRUE(row.cells[3].empty() || std::regex_match(row.cells[3], kLeft))
            << "what is left: \"time: \", \"order: \", \"pairing: \" or \"both sides: \" and why";
    }
    unsigned findings = 0;
    for (const ModelledScript* script : ModelledScript::All()) {
        if (!how.contains(script->name()))
            continue;
        SCOPED_TRACE(script->name());
        for (const ScriptFinding* finding : script->findings()) {
            ++findings;
            const auto found = marked.find({script->name(), std::string(Sentence(finding->line()))});
            EXPECT_TRUE(found != marked.end() && found->second == 1)
                << "\"" << finding->line() << "\" stands " << (found == marked.end() ? 0 : found->second)
                << " times in the table of what each finding holds";
            if (found != marked.end())
                marked.erase(found);
        }
        if (script->findings().empty()) {
            const auto row = std::find_if(marked.begin(), marked.end(),
                                          [&](const auto& entry) { return entry.first.first == script->name(); });
            EXPECT_NE(row, marked.end()) << "a script that judges nothing has one row";
            if (row != marked.end())
                marked.erase(row);
        }
    }
    for (const auto& [row, count] : marked)
        ADD_FAILURE() << row.first << ": \"" << row.second << "\" is no finding of its script's model";
    EXPECT_GT(findings, 250u) << "the models' findings are read";
}

// The table's matching, on lines of the models' kind: a row with a fault is one line the finding
// gives, whole, so that a row whose finding was taken out of its model is no other finding's.
TEST(AnalyzerScriptInventoryMatching, ARowIsALineTheFindingGivesWholeOrTheLineItself)
{
    struct Case {
        const char* line;
        const char* text;
        bool withFault;
        bool shows;
    } const cases[] = {
        {"No {} in the interval checked.", "No credit grants of HopID 8 (path buffers, sent downstream) in the interval checked.", true, true},
        {"{} {} did not offer the {} credits expected (first offered {}).",
         "Host adapter 1 HopID 8 did not offer the 63 credits expected (first offered 74).", true, true},
        {"{} kept SBTX high in its {}. ", "Host adapter 1 kept SBTX high in its Downstream Port Reset.", true, true},
        {"No {} in the interval checked.", "No credit grants of HopID 8 in the trace.", true, false},
        {"No {} in the trace.", "No credit grants of HopID 8 (path buffers, sent downstream) in the interval checked.", true, false},
        // A part of the line is no line it gives, however much of it matches.
        {"{} {} did not offer the {} credits expected (first offered {}).", "did not offer the 63 credits expected", true,
         false},
        {"{} kept SBTX high in its {}. ", "kept SBTX high in its Downstream Port Reset.", true, false},
        // Values fill the places alone: they take no literal part of another finding.
        {"{} drove SBTX high again {} us into its {}, which lasts {} us. ",
         "Host adapter 1 drove SBTX low only 5000 us into its Downstream Port Reset, whose start its lanes leaving CL0 "
         "show.",
         true, false},
        {"{} tunnelled packets on HopID {}, {} required.", "HopID 31, 20", true, false},
        {"{} tunnelled packets on HopID {}, {} required.", "3 tunnelled packets on HopID 31, 20 required.", true, true},
        {"{} tunnelled packets on HopID {}, {} required.", " tunnelled packets on HopID 31, 20 required.", true, false},
        {"No {} in the trace.", "No {} in the trace.", false, true},
        {"Lane {} of the port under test did not reach CL0.\n", "Lane {} of the port under test did not reach CL0.", false, true},
        {"No {} in the trace.", "No credit syncs in the trace.", false, false},
        {"numDFPTimingFail, Delay Requests without a Delay Response within RespTimeout: {}. ",
         "numDFPTimingFail, Delay Requests without a Delay Response within RespTimeout: 15000.", true, true},
        {"numDFPTimingFail, Delay Requests without a Delay Response within RespTimeout: {}. ",
         "numDFPTimingFail, Delay Requests without a Delay Response within RespTimeout: 15000", true, false},
        {"{}{}.", "ab.", true, true},
        {"{}{}.", "a.", true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RowShowsFinding(c.line, c.text, c.withFault).has_value(), c.shows) << c.line << " / " << c.text;
    EXPECT_EQ(TrailingCount("Inversed Bi-Directional DFP TSNOS Timing Failures: 254"), "254");
    EXPECT_EQ(TrailingCount("numInversedBidirectionalDFPTimingFailures, inversed handshakes off timeSyncInterval: 254."),
              "254");
    EXPECT_EQ(TrailingCount("Failure found in Protocol Check #2 Step 3"), std::nullopt);
    EXPECT_EQ(ReportedFailures("Check Trace for Errors (Found 255 Failures)"), 255u);
    EXPECT_EQ(ReportedFailures("Trace Verification Script Failed: Check Trace for Errors (Found 255 Failures)"),
              std::nullopt);
}

} // namespace
} // namespace script_inventory
