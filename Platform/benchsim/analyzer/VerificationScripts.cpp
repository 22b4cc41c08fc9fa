#include "benchsim/analyzer/VerificationScripts.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <climits>
#include <stdexcept>

#include "analyzer/internal/AnalyzerRequest.h"
#include "benchsim/NamedRegistry.h"

using ScriptRegistry = NamedRegistry<ModelledScript>;

std::string ScriptFinding::filled(std::initializer_list<std::string> values) const
{
    constexpr std::string_view kPlace = "{}";
    const std::string_view line = m_line;
    std::string text;
    auto value = values.begin();
    std::size_t from = 0;
    for (std::size_t at = line.find(kPlace); at != std::string_view::npos; at = line.find(kPlace, from)) {
        if (value == values.end())
            throw std::logic_error("the finding \"" + std::string(line) + "\" has more places than the " +
                                   std::to_string(values.size()) + " values given");
        text.append(line.substr(from, at - from)).append(*value++);
        from = at + kPlace.size();
    }
    if (value != values.end())
        throw std::logic_error("the finding \"" + std::string(line) + "\" has fewer places than the " +
                               std::to_string(values.size()) + " values given");
    return text.append(line.substr(from));
}

ModelVerdict ModelVerdict::Failed(FoundLine found, unsigned failures, std::string_view requirement,
                                  ScriptVariables variables)
{
    ModelVerdict verdict({}, std::move(variables));
    verdict.fail(std::move(found), failures, requirement);
    return verdict;
}

ModelVerdict& ModelVerdict::fail(FoundLine found, unsigned failures, std::string_view requirement)
{
    failures = std::max(failures, 1u);
    m_failures = failures > UINT_MAX - m_failures ? UINT_MAX : m_failures + failures;
    if (m_requirement.empty())
        m_requirement = requirement;
    m_findings.push_back(std::move(found));
    m_inReport.push_back(true);
    return *this;
}

void ModelVerdict::report(FoundLine found)
{
    m_findings.push_back(std::move(found));
    m_inReport.push_back(false);
}

std::string ModelVerdict::summary() const
{
    if (passed())
        return m_passSummary;
    std::string text = m_heading;
    for (std::size_t i = 0; i < m_findings.size(); ++i) {
        if (!m_inReport[i])
            continue;
        // Lines that end their own sentence (a blank or a line end) need no space between them.
        if (!text.empty() && !std::isspace(static_cast<unsigned char>(text.back())))
            text += ' ';
        text += m_findings[i].text();
    }
    return text;
}

ScriptVerdict ModelVerdict::verdict() const
{
    return {passed(), m_failures, summary(), passed() ? std::string() : m_requirement, variables};
}

ModelledScript::ModelledScript(const char* name, Check check, Findings findings)
    : m_name(name), m_check(check), m_findings(findings)
{
    // Two checks for one script would make its verdict depend on the order of loading.
    ScriptRegistry::Enrol(*this, check != nullptr, "modelled script");
}

ModelledScript::ModelledScript(const char* name, PartialCheck check, Findings findings)
    : m_name(name), m_partialCheck(check), m_findings(findings)
{
    ScriptRegistry::Enrol(*this, check != nullptr, "modelled script");
}

ModelledScript::ModelledScript(const char* name, PartialCheck check, JudgesPart, Findings findings)
    : ModelledScript(name, check, findings)
{
    m_judgesPart = true;
}

const ModelledScript* ModelledScript::Find(std::string_view name) { return ScriptRegistry::Find(name); }

std::vector<const ModelledScript*> ModelledScript::All() { return ScriptRegistry::All(); }

std::optional<ScriptVerdict> ModelledScript::judge(const TraceContent& trace, const ScriptVariables& variables) const
{
    const std::optional<ModelVerdict> verdict =
        m_check != nullptr ? std::optional<ModelVerdict>(m_check(trace, variables)) : m_partialCheck(trace, variables);
    if (!verdict)
        return std::nullopt;
    for (const FoundLine& found : verdict->findings())
        if (std::find(m_findings.begin(), m_findings.end(), &found.finding()) == m_findings.end())
            throw AnalyzerError(std::string("the model of ") + m_name + " reports a finding it does not list: \"" +
                                found.finding().line() + '"');
    return verdict->verdict();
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
