#pragma once
// The verification scripts the analyzer software runs on traces. A script the bench models
// judges the trace's events; any other takes its verdict from the bench file and says so. A
// script with neither is refused: a trace no one judged must not pass.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "benchsim/analyzer/AnalyzerSetup.h"
#include "benchsim/analyzer/AnalyzerTrace.h"

// A script whose check the bench models. Define one at namespace scope in the source file of
// the model whose behaviour it judges, under the script's file name:
//   const ModelledScript kTimeSyncHandshakeScript{"validateTimeSyncHandshake.vse", &JudgeTimeSyncHandshake};
// A check may set script variables beside its verdict (ScriptVerdict::variables). A check that
// judges only traces holding what it looks for is a PartialCheck: for any other trace it gives
// nothing, and the script takes the verdict (and variables) the bench file states for it. A check
// that judges only part of what its script checks (JudgesPart) leaves the rest to the bench file:
// the script's verdict is both, the check's variables standing over the stated ones.
class ModelledScript
{
public:
    using Check = ScriptVerdict (*)(const TraceContent& trace, const ScriptVariables& variables);
    using PartialCheck = std::optional<ScriptVerdict> (*)(const TraceContent& trace, const ScriptVariables& variables);
    struct JudgesPart {};

    ModelledScript(const char* name, Check check);
    ModelledScript(const char* name, PartialCheck check);
    ModelledScript(const char* name, PartialCheck check, JudgesPart);
    ModelledScript(const ModelledScript&) = delete;
    ModelledScript& operator=(const ModelledScript&) = delete;

    const char* name() const noexcept { return m_name; }
    // Null for a partial check.
    Check check() const noexcept { return m_check; }
    // Whether the bench file states the rest of the script's verdict.
    bool judgesPart() const noexcept { return m_judgesPart; }
    // The verdict on the trace; nothing when a partial check finds nothing to judge.
    std::optional<ScriptVerdict> judge(const TraceContent& trace, const ScriptVariables& variables) const;
    static const ModelledScript* Find(std::string_view name);
    // Every modelled script of the loaded libraries, sorted by name.
    static std::vector<const ModelledScript*> All();

private:
    const char* m_name;
    Check m_check = nullptr;
    PartialCheck m_partialCheck = nullptr;
    bool m_judgesPart = false;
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
