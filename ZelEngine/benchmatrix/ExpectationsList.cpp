#include "ExpectationsList.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "groundwork/JsonNesting.h"
#include "groundwork/TextPlace.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <set>

namespace benchmatrix {
namespace {

class ListReader
{
public:
    explicit ListReader(std::string file) : m_File(std::move(file)) {}

    [[noreturn]] void fail(const std::string& where, const std::string& what) const
    {
        throw ExpectationsError(m_File + ": " + (where.empty() ? "the top level" : "member \"" + where + "\"") + " " + what);
    }

    void checkMembers(const rapidjson::Value& object, const std::string& where, std::initializer_list<const char*> known) const
    {
        if (!object.IsObject())
            fail(where, "is not an object");
        for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it) {
            const std::string name(it->name.GetString(), it->name.GetStringLength());
            if (std::none_of(known.begin(), known.end(), [&](const char* k) { return name == k; }))
                fail(join(where, name), "is not a known member");
        }
    }

    std::string text(const rapidjson::Value& object, const std::string& where, const char* name, bool required) const
    {
        const auto it = object.FindMember(name);
        if (it == object.MemberEnd()) {
            if (required)
                fail(join(where, name), "is missing");
            return {};
        }
        if (!it->value.IsString() || it->value.GetStringLength() == 0)
            fail(join(where, name), "is not a non-empty text");
        return {it->value.GetString(), it->value.GetStringLength()};
    }

    std::vector<std::string> texts(const rapidjson::Value& object, const std::string& where, const char* name) const
    {
        std::vector<std::string> values;
        const auto it = object.FindMember(name);
        if (it == object.MemberEnd())
            return values;
        if (!it->value.IsArray())
            fail(join(where, name), "is not a list of texts");
        for (const auto& item : it->value.GetArray()) {
            if (!item.IsString() || item.GetStringLength() == 0)
                fail(join(where, name), "holds something other than a non-empty text");
            values.emplace_back(item.GetString(), item.GetStringLength());
        }
        return values;
    }

    // An exit status: a whole number from 0 to 255; `fallback` when the member is missing.
    int exitStatus(const rapidjson::Value& object, const std::string& where, const char* name, int fallback) const
    {
        const auto it = object.FindMember(name);
        if (it == object.MemberEnd())
            return fallback;
        if (!it->value.IsInt() || it->value.GetInt() < 0 || it->value.GetInt() > 255)
            fail(join(where, name), "is not an exit status (a whole number from 0 to 255)");
        return it->value.GetInt();
    }

    static std::string join(const std::string& where, const std::string& name)
    {
        return where.empty() ? name : where + "." + name;
    }

    // An application name becomes a settings file and a folder name: letters, digits, '-' and '_'.
    std::string application(const std::string& name, const std::string& where) const
    {
        if (!std::all_of(name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; }))
            fail(where, "must be an application name of letters, digits, '-' and '_'");
        return name;
    }

    // Paths are below the programs' folder: never absolute, never leaving it.
    void checkRelative(const std::string& path, const std::string& where) const
    {
        const std::filesystem::path p(path);
        if (p.is_absolute() || std::any_of(p.begin(), p.end(), [](const auto& part) { return part == ".."; }))
            fail(where, "must be a path below the programs' folder");
    }

private:
    std::string m_File;
};

// A "settings" object of texts by key, over those given already (a row's over its file's).
void ReadSettings(const ListReader& reader, const rapidjson::Value& object, const std::string& where,
                  std::map<std::string, std::string>& settings)
{
    const auto found = object.FindMember("settings");
    if (found == object.MemberEnd())
        return;
    const std::string here = where.empty() ? "settings" : where + ".settings";
    if (!found->value.IsObject())
        reader.fail(here, "is not an object");
    for (auto it = found->value.MemberBegin(); it != found->value.MemberEnd(); ++it) {
        const std::string key(it->name.GetString(), it->name.GetStringLength());
        if (!it->value.IsString())
            reader.fail(here + "." + key, "is not a text");
        settings[key] = std::string(it->value.GetString(), it->value.GetStringLength());
    }
}

TestExpectation ReadTest(const ListReader& reader, const rapidjson::Value& value, const std::string& where)
{
    reader.checkMembers(value, where, {"verdict", "requirements", "lines", "absent", "reason"});
    TestExpectation test;
    const std::string verdict = reader.text(value, where, "verdict", true);
    if (verdict != "passed" && verdict != "failed")
        reader.fail(where + ".verdict", "is \"" + verdict + "\", not \"passed\" or \"failed\"");
    test.passes = verdict == "passed";
    test.requirements = reader.texts(value, where, "requirements");
    test.lines = reader.texts(value, where, "lines");
    test.absent = reader.texts(value, where, "absent");
    test.reason = reader.text(value, where, "reason", false);
    return test;
}

} // namespace

std::string SuiteRow::name() const
{
    std::string text = list + "_" + std::to_string(index) + "_" + std::filesystem::path(bench).stem().string();
    std::replace_if(text.begin(), text.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return text;
}

std::vector<SuiteRow> ReadExpectations(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw ExpectationsError(file.string() + ": cannot be read");
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    rapidjson::Document document;
    if (const SJsonReading reading = ReadJsonText(document, content); reading.tooDeep)
        throw ExpectationsError(file.string() + ": " + JsonNestingWords() + " at " +
                                PlaceInTextWords(content, reading.result.Offset()));
    else if (!reading)
        throw ExpectationsError(file.string() + ": not JSON at " + PlaceInTextWords(content, reading.result.Offset()) + ": " +
                                rapidjson::GetParseError_En(reading.result.Code()));
    const ListReader reader(file.string());
    reader.checkMembers(document, "", {"suite", "app", "vif", "settings", "vendorList", "rows"});
    SuiteRow shared;
    shared.list = file.stem().string();
    shared.suite = reader.text(document, "", "suite", true);
    reader.checkRelative(shared.suite, "suite");
    if (std::string app = reader.text(document, "", "app", false); !app.empty())
        shared.app = reader.application(app, "app");
    shared.vif = reader.text(document, "", "vif", false);
    if (!shared.vif.empty())
        reader.checkRelative(shared.vif, "vif");
    shared.vendorList = reader.text(document, "", "vendorList", false);
    if (!shared.vendorList.empty())
        reader.checkRelative(shared.vendorList, "vendorList");
    ReadSettings(reader, document, "", shared.settings);
    const auto rows = document.FindMember("rows");
    if (rows == document.MemberEnd() || !rows->value.IsArray() || rows->value.Empty())
        reader.fail("rows", "is not a list of rows");
    std::vector<SuiteRow> result;
    for (const auto& value : rows->value.GetArray()) {
        const std::string where = "rows[" + std::to_string(result.size()) + "]";
        reader.checkMembers(value, where, {"bench", "suite", "app", "settings", "result", "exit", "tests", "output", "report"});
        SuiteRow row = shared;
        ReadSettings(reader, value, where, row.settings);
        row.index = result.size();
        row.bench = reader.text(value, where, "bench", true);
        reader.checkRelative(row.bench, where + ".bench");
        if (std::string suite = reader.text(value, where, "suite", false); !suite.empty()) {
            reader.checkRelative(suite, where + ".suite");
            row.suite = std::move(suite);
        }
        if (std::string app = reader.text(value, where, "app", false); !app.empty())
            row.app = reader.application(app, where + ".app");
        row.result = reader.text(value, where, "result", false);
        row.exitStatus = reader.exitStatus(value, where, "exit", row.exitStatus);
        row.output = reader.texts(value, where, "output");
        row.report = reader.texts(value, where, "report");
        const auto tests = value.FindMember("tests");
        // A suite that stops before its tests (in its initialisation) runs none: its row names
        // the suite's result and lists no test.
        if (tests == value.MemberEnd() || !tests->value.IsObject() || (tests->value.ObjectEmpty() && row.result.empty()))
            reader.fail(where + ".tests",
                        "is not an object of tests by label (empty only beside a \"result\": a suite that runs no test)");
        for (auto it = tests->value.MemberBegin(); it != tests->value.MemberEnd(); ++it) {
            const std::string label(it->name.GetString(), it->name.GetStringLength());
            row.tests[label] = ReadTest(reader, it->value, where + ".tests." + label);
        }
        result.push_back(std::move(row));
    }
    return result;
}

std::vector<SuiteRow> ReadExpectationsFolder(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".json")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<SuiteRow> rows;
    std::set<std::string> names;
    for (const auto& file : files)
        for (SuiteRow& row : ReadExpectations(file)) {
            if (!names.insert(row.name()).second)
                throw ExpectationsError(file.string() + ": row name " + row.name() + " is given twice");
            rows.push_back(std::move(row));
        }
    return rows;
}

} // namespace benchmatrix
