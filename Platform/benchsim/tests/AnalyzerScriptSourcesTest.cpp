// The findings each modelled script's check can report, read from the models' own sources and held
// against the findings its script lists, both ways (the inventory's findings table is held to those
// lists): a check that reports a finding its script leaves out fails here, not at run time when a
// trace happens to reach it. What a check can report is every finding the code it reaches names: the
// functions, lambdas, tables and templates of its model's source that its definition names, and what
// they name in turn. Findings and what reports them stay in the model's source, where the reader looks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "benchsim/analyzer/VerificationScripts.h"

// Named, so that its helpers meet no other test file's in a unity build.
namespace script_sources {
namespace {

const std::filesystem::path kSource = BENCH_SOURCE_DIR;
const std::filesystem::path kModels = kSource / "Platform" / "benchsim";

// A token of a source: a name (an identifier, a keyword or a number), a string or character
// literal's text, or a mark (one character of punctuation).
struct Token {
    enum class Kind { Name, Text, Mark };
    Kind kind;
    std::string text;

    bool is(std::string_view name) const { return kind != Kind::Text && text == name; }
    bool isName() const { return kind == Kind::Name; }
};

struct Tokens {
    std::vector<Token> tokens;
    // The preprocessor's lines, which name nothing the reader follows.
    std::vector<std::string> directives;
};

bool NameCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// A literal from its opening quote at `at`: its text with the escapes the models use taken out, and
// where it ends.
std::size_t Literal(const std::string& text, std::size_t at, std::string& value)
{
    const char quote = text[at];
    std::size_t i = at + 1;
    for (; i < text.size() && text[i] != quote; ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            value += text[i];
            continue;
        }
        const char escaped = text[++i];
        value += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped == '0' ? '\0' : escaped;
    }
    return i + 1;
}

Tokens Tokenise(const std::string& text)
{
    Tokens out;
    bool lineStart = true;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '\n' || std::isspace(static_cast<unsigned char>(c))) {
            lineStart = lineStart || c == '\n';
            ++i;
        } else if (text.compare(i, 2, "//") == 0) {
            i = std::min(text.find('\n', i), text.size());
        } else if (text.compare(i, 2, "/*") == 0) {
            const std::size_t end = text.find("*/", i + 2);
            i = end == std::string::npos ? text.size() : end + 2;
        } else if (c == '#' && lineStart) {
            std::size_t end = text.find('\n', i);
            while (end != std::string::npos && text[end - 1] == '\\')
                end = text.find('\n', end + 1);
            end = std::min(end, text.size());
            out.directives.push_back(text.substr(i, end - i));
            i = end;
        } else if (c == '"' || c == '\'') {
            std::string value;
            i = Literal(text, i, value);
            out.tokens.push_back({Token::Kind::Text, value});
            lineStart = false;
        } else if (NameCharacter(c)) {
            const bool number = std::isdigit(static_cast<unsigned char>(c));
            std::size_t end = i;
            while (end < text.size() && (NameCharacter(text[end]) || (number && (text[end] == '\'' || text[end] == '.'))))
                ++end;
            const std::string name = text.substr(i, end - i);
            i = end;
            lineStart = false;
            if (i < text.size() && text[i] == '"' && name.ends_with('R') && name.size() <= 3) {
                // A raw string: R"delimiter(...)delimiter".
                const std::size_t open = text.find('(', i);
                const std::string close = ")" + text.substr(i + 1, open - i - 1) + '"';
                const std::size_t end = text.find(close, open);
                out.tokens.push_back({Token::Kind::Text, text.substr(open + 1, end - open - 1)});
                i = end + close.size();
            } else if (i < text.size() && text[i] == '"' && (name == "u8" || name == "u" || name == "U" || name == "L")) {
                continue; // the prefix of the string that follows
            } else {
                out.tokens.push_back({Token::Kind::Name, name});
            }
        } else {
            out.tokens.push_back({Token::Kind::Mark, std::string(1, c)});
            ++i;
            lineStart = false;
        }
    }
    return out;
}

// One declaration or definition at namespace scope, whether it stands in an unnamed namespace.
struct Chunk {
    std::vector<Token> tokens;
    bool internal = false;
};

bool Opens(const Token& token) { return token.is("(") || token.is("[") || token.is("{"); }
bool Closes(const Token& token) { return token.is(")") || token.is("]") || token.is("}"); }

// The declarations at namespace scope, namespaces' own braces left out.
std::vector<Chunk> Chunks(const std::vector<Token>& tokens)
{
    std::vector<Chunk> chunks;
    std::vector<bool> unnamed; // the open namespaces
    std::vector<Token> current;
    int nesting = 0;
    const auto close = [&] {
        if (!current.empty())
            chunks.push_back({std::move(current), std::find(unnamed.begin(), unnamed.end(), true) != unnamed.end()});
        current.clear();
    };
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& token = tokens[i];
        if (nesting == 0 && token.is("{") && !current.empty() && (current.front().is("namespace") || current.front().is("extern"))) {
            unnamed.push_back(current.size() == 1);
            current.clear();
            continue;
        }
        if (nesting == 0 && token.is("}")) {
            close();
            if (!unnamed.empty())
                unnamed.pop_back();
            continue;
        }
        current.push_back(token);
        if (Opens(token)) {
            ++nesting;
        } else if (Closes(token)) {
            // A body ends its definition; an initialiser goes on to its semicolon.
            const bool more = i + 1 < tokens.size() && (tokens[i + 1].is(";") || tokens[i + 1].is(","));
            if (--nesting == 0 && token.is("}") && !more)
                close();
        } else if (nesting == 0 && token.is(";")) {
            close();
        }
    }
    close();
    return chunks;
}

// Where the tokens from `open` (an opening mark) are closed again; angle brackets count with `angles`.
std::size_t Matching(const std::vector<Token>& tokens, std::size_t open, bool angles = false)
{
    int nesting = 0;
    for (std::size_t i = open; i < tokens.size(); ++i) {
        nesting += Opens(tokens[i]) || (angles && tokens[i].is("<")) ? 1 : 0;
        nesting -= Closes(tokens[i]) || (angles && tokens[i].is(">")) ? 1 : 0;
        if (nesting == 0)
            return i;
    }
    return tokens.size();
}

// The names a chunk defines: a function's, variable's or type's own name (with the class that
// qualifies it), and a class's members' functions besides.
std::vector<std::string> DefinedNames(const std::vector<Token>& tokens)
{
    std::size_t from = 0;
    if (!tokens.empty() && tokens[0].is("template"))
        from = Matching(tokens, 1, true) + 1;
    if (from < tokens.size() && (tokens[from].is("struct") || tokens[from].is("class") || tokens[from].is("union"))) {
        std::vector<std::string> names;
        if (from + 1 < tokens.size() && tokens[from + 1].isName())
            names.push_back(tokens[from + 1].text);
        const auto body = std::find_if(tokens.begin() + static_cast<std::ptrdiff_t>(from), tokens.end(),
                                       [](const Token& token) { return token.is("{"); });
        int nesting = 0;
        for (auto it = body; it != tokens.end(); ++it) {
            nesting += Opens(*it) ? 1 : Closes(*it) ? -1 : 0;
            if (nesting == 1 && it->isName() && std::next(it) != tokens.end() && std::next(it)->is("("))
                names.push_back(it->text);
        }
        return names;
    }
    std::size_t head = from;
    while (head < tokens.size() && !tokens[head].is("(") && !tokens[head].is("{") && !tokens[head].is("="))
        ++head;
    std::vector<std::string> names;
    std::size_t last = head;
    while (last > from && !tokens[last - 1].isName())
        --last;
    if (last == from)
        return names;
    names.push_back(tokens[last - 1].text);
    for (std::size_t at = last - 1; at >= from + 3 && tokens[at - 1].is(":") && tokens[at - 2].is(":") && tokens[at - 3].isName(); at -= 3)
        names.push_back(tokens[at - 3].text);
    return names;
}

// The top-level parts of the braces that open at `open`, split at their commas.
std::vector<std::vector<Token>> Arguments(const std::vector<Token>& tokens, std::size_t open)
{
    std::vector<std::vector<Token>> arguments(1);
    const std::size_t close = Matching(tokens, open, true);
    int nesting = 0;
    for (std::size_t i = open + 1; i < close; ++i) {
        nesting += Opens(tokens[i]) || tokens[i].is("<") ? 1 : Closes(tokens[i]) || tokens[i].is(">") ? -1 : 0;
        if (nesting == 0 && tokens[i].is(","))
            arguments.emplace_back();
        else
            arguments.back().push_back(tokens[i]);
    }
    return arguments;
}

// A modelled script as its source defines it: its name, and the names its check is given by (every
// part of the definition but the script's name and its list of findings).
struct ScriptDefinition {
    std::string script;
    std::vector<std::string> roots;
};

// What one model source holds, as the reader takes it.
struct ModelSource {
    std::filesystem::path file;
    std::map<std::string, std::string> findings; // each finding by its name: its line
    std::map<std::string, std::set<std::string>> named; // each defined name: the names its definitions name
    std::set<std::string> external; // the defined names outside an unnamed namespace
    std::vector<ScriptDefinition> scripts;
    std::vector<std::string> directives;

    // The findings the names reach, by their names.
    std::set<std::string> reached(const std::vector<std::string>& roots) const
    {
        std::set<std::string> seen;
        std::vector<std::string> next = roots;
        std::set<std::string> found;
        while (!next.empty()) {
            const std::string name = next.back();
            next.pop_back();
            if (!seen.insert(name).second)
                continue;
            if (findings.contains(name))
                found.insert(name);
            if (const auto defined = named.find(name); defined != named.end())
                next.insert(next.end(), defined->second.begin(), defined->second.end());
        }
        return found;
    }
};

// `Type name{` at `at`: the name, when the tokens declare one of that type there.
std::optional<std::string> Declares(const std::vector<Token>& tokens, std::size_t at, std::string_view type)
{
    if (at + 2 < tokens.size() && tokens[at].is(type) && tokens[at + 1].isName() &&
        (tokens[at + 2].is("{") || tokens[at + 2].is("(")) && (at == 0 || !tokens[at - 1].is(":")))
        return tokens[at + 1].text;
    return std::nullopt;
}

ModelSource ReadModelSource(const std::string& text, const std::filesystem::path& file = {})
{
    ModelSource source{file, {}, {}, {}, {}, {}};
    Tokens tokens = Tokenise(text);
    source.directives = std::move(tokens.directives);
    for (const Chunk& chunk : Chunks(tokens.tokens)) {
        const std::vector<Token>& t = chunk.tokens;
        bool declaration = false;
        for (std::size_t at = 0; at < t.size() && !declaration; ++at) {
            if (const std::optional<std::string> finding = Declares(t, at, "ScriptFinding")) {
                std::string line;
                for (std::size_t i = at + 3; i < Matching(t, at + 2); ++i)
                    line += t[i].kind == Token::Kind::Text ? t[i].text : "";
                source.findings[*finding] = line;
                declaration = true;
            } else if (Declares(t, at, "ModelledScript")) {
                std::vector<std::vector<Token>> arguments = Arguments(t, at + 2);
                ScriptDefinition script;
                if (!arguments.empty() && arguments.front().size() == 1 && arguments.front()[0].kind == Token::Kind::Text)
                    script.script = arguments.front()[0].text;
                for (std::size_t i = 1; i + 1 < arguments.size(); ++i)
                    for (const Token& token : arguments[i])
                        if (token.isName())
                            script.roots.push_back(token.text);
                source.scripts.push_back(std::move(script));
                declaration = true;
            }
        }
        if (declaration)
            continue;
        std::set<std::string> names;
        for (const Token& token : t)
            if (token.isName())
                names.insert(token.text);
        const bool isStatic = std::any_of(t.begin(), t.end(), [](const Token& token) { return token.is("static"); });
        for (const std::string& name : DefinedNames(t)) {
            source.named[name].insert(names.begin(), names.end());
            if (!chunk.internal && !isStatic)
                source.external.insert(name);
        }
    }
    return source;
}

std::string TextOf(const std::filesystem::path& file)
{
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every source of the bench's models, its tests left out.
std::vector<std::filesystem::path> ModelFiles(const char* extension)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kModels))
        if (entry.is_regular_file() && entry.path().extension() == extension &&
            entry.path().string().find("/tests/") == std::string::npos)
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// The model sources that define modelled scripts or findings.
std::vector<ModelSource> ScriptSources()
{
    std::vector<ModelSource> sources;
    for (const std::filesystem::path& file : ModelFiles(".cpp")) {
        ModelSource source = ReadModelSource(TextOf(file), file.lexically_relative(kSource));
        if (!source.scripts.empty() || !source.findings.empty())
            sources.push_back(std::move(source));
    }
    return sources;
}

std::set<std::string> LinesOf(const ModelSource& source, const std::set<std::string>& findings)
{
    std::set<std::string> lines;
    for (const std::string& name : findings)
        lines.insert(source.findings.at(name));
    return lines;
}

TEST(AnalyzerScriptInventorySources, EachChecksFindingsAreTheOnesItsScriptLists)
{
    const std::vector<ModelSource> sources = ScriptSources();
    std::set<std::string> defined;
    for (const ModelSource& source : sources)
        for (const ScriptDefinition& definition : source.scripts) {
            SCOPED_TRACE(source.file.string() + ": " + definition.script);
            defined.insert(definition.script);
            const ModelledScript* script = ModelledScript::Find(definition.script);
            ASSERT_NE(script, nullptr) << "the source defines a script the registry does not hold";
            std::set<std::string> listed;
            for (const ScriptFinding* finding : script->findings())
                listed.insert(finding->line());
            const std::set<std::string> reached = source.reached(definition.roots);
            for (const std::string& name : reached)
                EXPECT_TRUE(listed.contains(source.findings.at(name)))
                    << "its check can report " << name << " (\"" << source.findings.at(name)
                    << "\"), which the script does not list";
            const std::set<std::string> reachable = LinesOf(source, reached);
            for (const std::string& line : listed)
                EXPECT_TRUE(reachable.contains(line)) << "the script lists \"" << line << "\", which its check never reports";
        }
    for (const ModelledScript* script : ModelledScript::All())
        EXPECT_TRUE(defined.contains(script->name())) << script->name() << ": no model source below " << kModels << " defines it";
    EXPECT_GT(defined.size(), 80u) << "the models' scripts are read";
}

// A finding is reported only from its model's source: none is declared in a header, nothing a
// finding is reached by is declared outside an unnamed namespace (other sources could call it), and
// no macro names one.
TEST(AnalyzerScriptInventorySources, FindingsAndWhatReportsThemStayInTheirModelsSource)
{
    for (const std::filesystem::path& header : ModelFiles(".h")) {
        const ModelSource source = ReadModelSource(TextOf(header), header);
        EXPECT_TRUE(source.findings.empty()) << header << " declares a finding; declare it in its model's source";
    }
    for (const ModelSource& source : ScriptSources()) {
        SCOPED_TRACE(source.file.string());
        for (const std::string& name : source.external)
            EXPECT_TRUE(source.reached({name}).empty())
                << name << " reaches a finding but is declared outside an unnamed namespace";
        for (const std::string& directive : source.directives)
            for (const auto& [name, line] : source.findings)
                EXPECT_EQ(directive.find(name), std::string::npos) << "the directive \"" << directive << "\" names " << name;
    }
}

// The reader on sources of the models' kind: the findings a check reaches, whatever way the source
// hands them on, and none that its list, a comment or a text names.
TEST(AnalyzerScriptInventorySources, TheReaderFollowsWhatACheckNames)
{
    const std::string findings = R"(
namespace fabric {
namespace {
const ScriptFinding kA{"A {} "
                       "and \"{}\".\n"};
const ScriptFinding kB{"B."};
const ScriptFinding kC{"C."};
const ScriptFinding kD{"D."};
)";
    const struct {
        const char* name;
        const char* code;
        std::set<std::string> reached;
    } cases[] = {
        {"a helper it calls", R"(
std::optional<FoundLine> Helper(int value) { return value > 1'000 ? kA(1, 2) : kB(); }
ModelVerdict Check(const TraceContent&, const ScriptVariables&) { return ModelVerdict::Failed(*Helper(3)); }
} // namespace
const ModelledScript kScript{"x.vse", &Check, {&kA, &kB, &kC}};
})",
         {"kA", "kB"}},
        {"its list's own findings, comments and texts", R"(
// kC
ModelVerdict Check(const TraceContent&, const ScriptVariables&) { /* kD */ return ModelVerdict("kD"); }
} // namespace
const ModelledScript kScript{"x.vse", &Check, {&kC}};
})",
         {}},
        {"a table, a lambda and a member function", R"(
struct Rule { const ScriptFinding& finding; };
constexpr Rule kRules[] = {{kA}, {kB}};
struct Judged { ModelVerdict verdict() const { return ModelVerdict::Failed(kC()); } };
const auto kCheck = [](const TraceContent&, const ScriptVariables&) { return kRules[0].finding(1, 2); };
ModelVerdict Check(const TraceContent& t, const ScriptVariables& v) { kCheck(t, v); return Judged{}.verdict(); }
} // namespace
const ModelledScript kScript{"x.vse", &Check, {&kA, &kB, &kC}};
})",
         {"kA", "kB", "kC"}},
        {"a template and its arguments", R"(
template <const ScriptFinding& F, typename T>
std::optional<ModelVerdict> Partial(const TraceContent&, const ScriptVariables&) { return ModelVerdict::Failed(F()); }
constexpr ModelledScript::Findings kList{&kB, &kD};
} // namespace
const ModelledScript kScript{"x.vse", &Partial<kB, int>, ModelledScript::JudgesPart{}, kList};
})",
         {"kB"}},
        {"an out-of-line member function", R"(
struct Judge { ModelVerdict run() const; };
ModelVerdict Judge::run() const { return ModelVerdict::Failed(kD()); }
ModelVerdict Check(const TraceContent&, const ScriptVariables&) { return Judge{}.run(); }
} // namespace
const ModelledScript kScript{"x.vse", &Check, {&kD}};
})",
         {"kD"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ModelSource source = ReadModelSource(findings + c.code);
        ASSERT_EQ(source.findings.size(), 4u);
        EXPECT_EQ(source.findings.at("kA"), "A {} and \"{}\".\n");
        ASSERT_EQ(source.scripts.size(), 1u);
        EXPECT_EQ(source.scripts[0].script, "x.vse");
        EXPECT_EQ(source.reached(source.scripts[0].roots), c.reached);
        EXPECT_TRUE(source.external.empty()) << "the script itself is no function another source calls";
    }
    const ModelSource outside = ReadModelSource(
        "namespace fabric {\nconst ScriptFinding kA{\"A.\"};\nModelVerdict Shared() { return ModelVerdict::Failed(kA()); }\n}\n");
    EXPECT_EQ(outside.external, std::set<std::string>{"Shared"});
}

} // namespace
} // namespace script_sources
