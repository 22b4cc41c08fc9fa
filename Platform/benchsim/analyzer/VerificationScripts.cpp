#include "benchsim/analyzer/VerificationScripts.h"

#include <algorithm>
#include <charconv>
#include <climits>

#include "analyzer/internal/AnalyzerRequest.h"
#include "benchsim/NamedRegistry.h"

using ScriptRegistry = NamedRegistry<ModelledScript>;

ModelledScript::ModelledScript(const char* name, Check check) : m_name(name), m_check(check)
{
    // Two checks for one script would make its verdict depend on the order of loading.
    ScriptRegistry::Enrol(*this, check != nullptr, "modelled script");
}

ModelledScript::ModelledScript(const char* name, PartialCheck check) : m_name(name), m_partialCheck(check)
{
    ScriptRegistry::Enrol(*this, check != nullptr, "modelled script");
}

ModelledScript::ModelledScript(const char* name, PartialCheck check, JudgesPart) : ModelledScript(name, check)
{
    m_judgesPart = true;
}

const ModelledScript* ModelledScript::Find(std::string_view name) { return ScriptRegistry::Find(name); }

std::vector<const ModelledScript*> ModelledScript::All() { return ScriptRegistry::All(); }

std::optional<ScriptVerdict> ModelledScript::judge(const TraceContent& trace, const ScriptVariables& variables) const
{
    if (m_check != nullptr)
        return m_check(trace, variables);
    return m_partialCheck(trace, variables);
}

std::string ScriptName(std::string_view path)
{
    const std::size_t slash = path.find_last_of("\\/");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string TimestampArrayText(const TraceContent& trace, std::vector<const BenchEvent*> events)
{
    std::stable_sort(events.begin(), events.end(), [](const BenchEvent* a, const BenchEvent* b) { return a->when < b->when; });
    std::string text;
    for (const BenchEvent* event : events) {
        const auto stamp = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::max(event->when - trace.origin, Clock::duration::zero()))
                .count());
        const std::uint64_t first = std::min<std::uint64_t>(stamp, INT_MAX);
        text += (text.empty() ? "" : " ") + std::to_string(first) + " " + std::to_string(stamp - first);
    }
    return text;
}

std::optional<long long> NumericVariable(const ScriptVariables& variables, const std::string& name)
{
    const auto found = variables.find(name);
    if (found == variables.end())
        return std::nullopt;
    const std::string& text = found->second;
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<int> TestDirection(const ScriptVariables& variables)
{
    for (const char* name : {"testDirection", "testDirParam"})
        if (const std::optional<long long> value = NumericVariable(variables, name))
            return static_cast<int>(*value);
    return std::nullopt;
}

namespace {

// The verdict the bench file states, its summary saying so.
ScriptVerdict FromBenchFile(const StatedVerdict& verdict, const std::string& what)
{
    std::string summary = verdict.summary.empty() ? std::string(verdict.pass ? "Passed." : "Failed.") : verdict.summary;
    summary += " (Verdict from the bench file: the bench does not model " + what + ".)";
    return {verdict.pass, verdict.pass ? 0u : std::max(verdict.failures, 1u), summary,
            verdict.pass ? std::string() : verdict.requirement, verdict.variables};
}

// A modelled part's verdict beside the one the bench file states on the rest.
ScriptVerdict WithStatedRest(ScriptVerdict judged, const ScriptVerdict& rest)
{
    ScriptVariables variables = rest.variables;
    for (auto& [name, value] : judged.variables)
        variables[name] = std::move(value);
    const unsigned failures = judged.failures > UINT_MAX - rest.failures ? UINT_MAX : judged.failures + rest.failures;
    return {judged.pass && rest.pass, failures, judged.summary + " " + rest.summary,
            judged.pass ? rest.requirement : judged.requirement, std::move(variables)};
}

} // namespace

ScriptVerdict VerificationScripts::run(std::string_view path, const TraceContent& trace,
                                       const ScriptVariables& variables) const
{
    const std::string name = ScriptName(path);
    const std::string bench = m_bench.empty() ? std::string() : " " + m_bench;
    const auto stated = m_stated.find(name);
    const ModelledScript* modelled = ModelledScript::Find(name);
    if (modelled)
        if (std::optional<ScriptVerdict> verdict = modelled->judge(trace, variables)) {
            if (!modelled->judgesPart())
                return std::move(*verdict);
            if (stated == m_stated.end())
                throw AnalyzerError("the bench" + bench + " models only part of what " + name +
                                    " checks and states no verdict on the rest in its \"scripts\" member");
            return WithStatedRest(std::move(*verdict), FromBenchFile(stated->second, "the rest of what " + name + " checks"));
        }
    if (stated != m_stated.end())
        return FromBenchFile(stated->second, "what " + name + " checks" + (modelled ? " in this trace" : ""));
    throw AnalyzerError("the bench" + bench + " neither models what " + name +
                        " checks nor states a verdict for it in its \"scripts\" member");
}
