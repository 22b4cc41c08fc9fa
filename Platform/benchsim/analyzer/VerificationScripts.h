#pragma once
// The verification scripts the analyzer software runs on traces. A script the bench models
// judges the trace's events; any other takes its verdict from the bench file and says so. A
// script with neither is refused: a trace no one judged must not pass.
#include <concepts>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "benchsim/analyzer/AnalyzerSetup.h"
#include "benchsim/analyzer/AnalyzerTrace.h"

class FoundLine;

// A failure a modelled script can report: the line its report gives (or, for a finding the test reads
// from the script's variables, the variable and its value), "{}" standing for each value of the trace
// or of the script's variables the line names, in order. Declare one at namespace scope in the model's
// source (and report it only from there, in an unnamed namespace) and list it with each script whose
// check can report it: a test reads the sources and holds each list to the findings its check's code
// names, and the inventory of the scripts (docs/analyzer-scripts.md) is held to these lines.
class ScriptFinding
{
public:
    explicit ScriptFinding(const char* line) : m_line(line) {}
    ScriptFinding(const ScriptFinding&) = delete;
    ScriptFinding& operator=(const ScriptFinding&) = delete;

    const char* line() const noexcept { return m_line; }
    // The line with the values in its "{}"s, as a check reports it.
    template <typename... Values>
    FoundLine operator()(const Values&... values) const;

private:
    static std::string Text(std::string_view text) { return std::string(text); }
    template <std::integral Number>
    static std::string Text(Number number)
    {
        return std::to_string(number);
    }
    // Throws std::logic_error when the values do not fill the line's places one for one.
    std::string filled(std::initializer_list<std::string> values) const;

    const char* m_line;
};

// A finding's line as a check reports it; only its ScriptFinding makes one.
class FoundLine
{
public:
    const ScriptFinding& finding() const noexcept { return *m_finding; }
    const std::string& text() const noexcept { return m_text; }

private:
    friend class ScriptFinding;
    FoundLine(const ScriptFinding& finding, std::string text) : m_finding(&finding), m_text(std::move(text)) {}

    const ScriptFinding* m_finding;
    std::string m_text;
};

template <typename... Values>
FoundLine ScriptFinding::operator()(const Values&... values) const
{
    return FoundLine(*this, filled({Text(values)...}));
}

// What a modelled script's check gives: a pass with its summary, or a failure whose report is made of
// the findings that failed it, each one of its script's ScriptFindings; either with the variables the
// script sets.
class ModelVerdict
{
public:
    // A pass with `summary`, unless a finding fails it.
    explicit ModelVerdict(std::string summary = {}, ScriptVariables variables = {})
        : variables(std::move(variables)), m_passSummary(std::move(summary))
    {
    }
    static ModelVerdict Failed(FoundLine found, unsigned failures = 1, std::string_view requirement = {},
                               ScriptVariables variables = {});

    // A finding of the report: the verdict fails, `failures` more times (at least once); the first
    // requirement named is the one it breaks.
    ModelVerdict& fail(FoundLine found, unsigned failures = 1, std::string_view requirement = {});
    // A finding the test reads from the script's variables, not from its report: the verdict stays.
    void report(FoundLine found);
    void setPassSummary(std::string summary) { m_passSummary = std::move(summary); }
    // What the report says before its findings, once one fails it.
    void setHeading(std::string heading) { m_heading = std::move(heading); }

    bool passed() const noexcept { return m_failures == 0; }
    // The report: the pass summary, or the heading and the lines of the findings that failed it.
    std::string summary() const;
    const std::vector<FoundLine>& findings() const noexcept { return m_findings; }
    ScriptVerdict verdict() const;

    ScriptVariables variables;

private:
    std::vector<FoundLine> m_findings;
    std::vector<bool> m_inReport;
    unsigned m_failures = 0;
    std::string m_requirement;
    std::string m_passSummary;
    std::string m_heading;
};

// A script whose check the bench models. Define one at namespace scope in the source file of
// the model whose behaviour it judges, under the script's file name, with the findings it can report:
//   const ModelledScript kTimeSyncHandshakeScript{"validateTimeSyncHandshake.vse", &JudgeTimeSyncHandshake,
//                                                 {&kIntervalFailures, &kResponseFailures}};
// A check may set script variables beside its verdict (ModelVerdict::variables). A check that
// judges only traces holding what it looks for is a PartialCheck: for any other trace it gives
// nothing, and the script takes the verdict (and variables) the bench file states for it. A check
// that judges only part of what its script checks (JudgesPart) leaves the rest to the bench file:
// the script's verdict is both, the check's variables standing over the stated ones.
class ModelledScript
{
public:
    using Check = ModelVerdict (*)(const TraceContent& trace, const ScriptVariables& variables);
    using PartialCheck = std::optional<ModelVerdict> (*)(const TraceContent& trace, const ScriptVariables& variables);
    using Findings = std::initializer_list<const ScriptFinding*>;
    struct JudgesPart {};

    ModelledScript(const char* name, Check check, Findings findings);
    ModelledScript(const char* name, PartialCheck check, Findings findings);
    ModelledScript(const char* name, PartialCheck check, JudgesPart, Findings findings);
    ModelledScript(const ModelledScript&) = delete;
    ModelledScript& operator=(const ModelledScript&) = delete;

    const char* name() const noexcept { return m_name; }
    // Whether the bench file states the rest of the script's verdict.
    bool judgesPart() const noexcept { return m_judgesPart; }
    // Every finding the script can report.
    const std::vector<const ScriptFinding*>& findings() const noexcept { return m_findings; }
    // The verdict on the trace; nothing when a partial check finds nothing to judge. Throws
    // AnalyzerError when the check reports a finding the script does not list.
    std::optional<ScriptVerdict> judge(const TraceContent& trace, const ScriptVariables& variables) const;
    static const ModelledScript* Find(std::string_view name);
    // Every modelled script of the loaded libraries, sorted by name.
    static std::vector<const ModelledScript*> All();

private:
    const char* m_name;
    Check m_check = nullptr;
    PartialCheck m_partialCheck = nullptr;
    bool m_judgesPart = false;
    std::vector<const ScriptFinding*> m_findings;
};

// The script's file name without its folders: scripts are known by it.
std::string ScriptName(std::string_view path);

// The test direction a script was given, under either of its names: 3 when the port under test
// faces upstream, 2 when it faces downstream; nothing when neither name holds a number.
std::optional<int> TestDirection(const ScriptVariables& variables);
inline constexpr int kTestDirectionUpstreamFacing = 3;
// A numeric script variable; nothing when it is absent or not a decimal number.
std::optional<long long> NumericVariable(const ScriptVariables& variables, const std::string& name);
// A time stamp array variable: the events' times in nanoseconds from the trace's time zero, earliest
// first, each handed over as two numbers whose sum it is, as the analyzer software does.
std::string TimestampArrayText(const TraceContent& trace, std::vector<const BenchEvent*> events);

class VerificationScripts
{
public:
    // `bench`: the bench file the stated verdicts come from, for the refusal's text.
    explicit VerificationScripts(std::map<std::string, StatedVerdict> stated, std::string bench = {})
        : m_stated(std::move(stated)), m_bench(std::move(bench))
    {
    }

    // Throws AnalyzerError naming the script and the bench file when neither judges the trace, or
    // when the bench file states nothing for the part of a script the bench does not model.
    ScriptVerdict run(std::string_view path, const TraceContent& trace, const ScriptVariables& variables) const;

private:
    std::map<std::string, StatedVerdict> m_stated;
    std::string m_bench;
};
