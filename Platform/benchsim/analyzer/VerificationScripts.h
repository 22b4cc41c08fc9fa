#pragma once
// The verification scripts the analyzer software runs on traces. A script the bench models
// judges the trace's traffic; any other takes its verdict from the bench file and says so.
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "benchsim/analyzer/AnalyzerSetup.h"
#include "benchsim/analyzer/AnalyzerTrace.h"

// The variables a test set on the script engine, by name.
using ScriptVariables = std::map<std::string, std::string>;
using ScriptCheck = std::function<ScriptVerdict(const TraceContent&, const ScriptVariables&)>;

// The script's file name without its folders: scripts are known by it.
std::string ScriptName(std::string_view path);

class VerificationScripts
{
public:
    explicit VerificationScripts(std::map<std::string, StatedVerdict> stated);

    void add(std::string name, ScriptCheck check);
    ScriptVerdict run(std::string_view path, const TraceContent& trace, const ScriptVariables& variables) const;

private:
    std::map<std::string, ScriptCheck> m_checks;
    std::map<std::string, StatedVerdict> m_stated;
};
