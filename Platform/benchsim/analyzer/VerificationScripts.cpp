#include "benchsim/analyzer/VerificationScripts.h"

std::string ScriptName(std::string_view path)
{
    const std::size_t slash = path.find_last_of("\\/");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

VerificationScripts::VerificationScripts(std::map<std::string, StatedVerdict> stated) : m_stated(std::move(stated)) {}

void VerificationScripts::add(std::string name, ScriptCheck check) { m_checks[std::move(name)] = std::move(check); }

ScriptVerdict VerificationScripts::run(std::string_view path, const TraceContent& trace,
                                       const ScriptVariables& variables) const
{
    const std::string name = ScriptName(path);
    if (const auto check = m_checks.find(name); check != m_checks.end())
        return check->second(trace, variables);
    if (const auto stated = m_stated.find(name); stated != m_stated.end()) {
        const StatedVerdict& verdict = stated->second;
        std::string summary = verdict.summary.empty() ? std::string(verdict.pass ? "Passed." : "Failed.")
                                                      : verdict.summary;
        summary += " (Verdict from the bench file: the bench does not model what " + name + " checks.)";
        return {verdict.pass, verdict.pass ? 0u : std::max(verdict.failures, 1u), summary};
    }
    return {true, 0, "Passed: the bench neither models what " + name + " checks nor states a verdict for it."};
}
