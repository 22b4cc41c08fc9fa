#include "benchsim/analyzer/VerificationScripts.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace
{
struct VerificationScriptsRegistry {
    std::mutex mutex;
    std::vector<const ModelledScript*> scripts;
};

VerificationScriptsRegistry& VerificationScriptsTheRegistry()
{
    static VerificationScriptsRegistry registry;
    return registry;
}
} // namespace

ModelledScript::ModelledScript(const char* name, Check check) : m_name(name), m_check(check)
{
    VerificationScriptsRegistry& registry = VerificationScriptsTheRegistry();
    std::lock_guard lock(registry.mutex);
    // Two checks for one script would make its verdict depend on the order of loading.
    const bool taken = std::any_of(registry.scripts.begin(), registry.scripts.end(),
                                   [&](const ModelledScript* other) { return std::string_view(other->name()) == name; });
    if (taken || check == nullptr) {
        std::fprintf(stderr, "benchsim: bad or duplicate modelled script \"%s\"\n", name);
        std::abort();
    }
    registry.scripts.push_back(this);
}

const ModelledScript* ModelledScript::Find(std::string_view name)
{
    VerificationScriptsRegistry& registry = VerificationScriptsTheRegistry();
    std::lock_guard lock(registry.mutex);
    for (const ModelledScript* script : registry.scripts)
        if (name == script->name())
            return script;
    return nullptr;
}

std::string ScriptName(std::string_view path)
{
    const std::size_t slash = path.find_last_of("\\/");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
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

ScriptVerdict VerificationScripts::run(std::string_view path, const TraceContent& trace,
                                       const ScriptVariables& variables) const
{
    const std::string name = ScriptName(path);
    if (const ModelledScript* modelled = ModelledScript::Find(name))
        return modelled->check()(trace, variables);
    if (const auto stated = m_stated.find(name); stated != m_stated.end()) {
        const StatedVerdict& verdict = stated->second;
        std::string summary = verdict.summary.empty() ? std::string(verdict.pass ? "Passed." : "Failed.")
                                                      : verdict.summary;
        summary += " (Verdict from the bench file: the bench does not model what " + name + " checks.)";
        return {verdict.pass, verdict.pass ? 0u : std::max(verdict.failures, 1u), summary,
                verdict.pass ? std::string() : verdict.requirement};
    }
    return {true, 0, "Passed: the bench neither models what " + name + " checks nor states a verdict for it."};
}
