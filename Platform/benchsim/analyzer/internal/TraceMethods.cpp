// The methods of traces, recording-options objects and script engines.
#include "analyzer/internal/AnalyzerEngine.h"

#include "benchsim/analyzer/AnalyzerFaults.h"

#include <algorithm>
#include <filesystem>

namespace
{
// The one tunnelled protocol the software exports: USB3.
constexpr std::int64_t kTunneledUsb3 = 3;

std::string Stem(const std::filesystem::path& path) { return path.stem().string(); }

void SaveTrace(RemoteFileStore& files, const std::string& path, const TraceContent& trace, std::string_view version)
{
    if (!std::filesystem::is_directory(files.map(path).parent_path()))
        throw AnalyzerError("the folder of " + path + " does not exist");
    files.write(path, TraceFileText(trace, version));
}
} // namespace

void AnalyzerEngine::openFile(Call& call)
{
    const std::string& path = call.text(0);
    TraceContent content = ReadTraceFile(m_files.read(path), path);
    call.result(std::to_string(newTrace(call.connection, Stem(m_files.map(path)), std::move(content))));
}

void AnalyzerEngine::addComplianceVersion(Call& call) { call.object<TraceObject>().complianceVersion = call.text(0); }

void AnalyzerEngine::getName(Call& call) { call.result(call.object<TraceObject>().name); }

void AnalyzerEngine::getPacketsCount(Call& call)
{
    call.result(std::to_string(call.object<TraceObject>().content->packets()));
}

void AnalyzerEngine::isLevelDecodeFinished(Call& call)
{
    call.result(Clock::now() >= call.object<TraceObject>().decodedAt ? "1" : "0");
}

void AnalyzerEngine::saveAs(Call& call)
{
    auto& trace = call.object<TraceObject>();
    SaveTrace(m_files, call.text(0), *trace.content, trace.complianceVersion);
    trace.name = Stem(m_files.map(call.text(0)));
}

void AnalyzerEngine::exportTunneledTraffic(Call& call)
{
    if (call.number(1) != kTunneledUsb3)
        throw AnalyzerError("tunnelled protocol " + call.text(1) + " cannot be exported");
    const auto& trace = call.object<TraceObject>();
    SaveTrace(m_files, call.text(0), trace.content->tunneledUsb3(), trace.complianceVersion);
}

void AnalyzerEngine::getVScriptEngine(Call& call)
{
    const std::string& script = call.text(0);
    if (!m_files.exists(script))
        throw AnalyzerError("cannot open the script " + script);
    const auto& trace = call.object<TraceObject>();
    call.result(std::to_string(add(call.connection, ScriptEngineObject{script, trace.content, {}})));
}

void AnalyzerEngine::loadRecordingOptions(Call& call)
{
    call.object<RecordingOptionsObject>().options = readRecordingOptions(call.text(0));
}

void AnalyzerEngine::saveRecordingOptions(Call& call)
{
    std::string text;
    for (const auto& [option, value] : call.object<RecordingOptionsObject>().options)
        text += std::to_string(option) + "=" + std::to_string(value) + "\n";
    m_files.write(call.text(0), text);
}

void AnalyzerEngine::changeRecordingOption(Call& call)
{
    call.object<RecordingOptionsObject>().options[call.number(0)] = call.number(1);
    call.result("0");
}

void AnalyzerEngine::runScript(Call& call)
{
    auto& engine = call.object<ScriptEngineObject>();
    ScriptVerdict verdict = m_scripts.run(engine.script, *engine.trace, engine.variables);
    if (faultOn(analyzerfaults::kScriptFails)) {
        verdict.pass = false;
        verdict.failures = std::max(verdict.failures, 1u);
        verdict.summary = "The script found a failure in the trace (planted fault).";
        verdict.requirement.clear();
    }
    // What the script sets beside its verdict, over what the test set before the run.
    const bool ownResultMessage = verdict.variables.count("resultMessage") != 0;
    for (auto& [name, value] : verdict.variables)
        engine.variables[name] = std::move(value);
    engine.variables["TestFailureCounter"] = std::to_string(verdict.failures);
    engine.variables["SummaryForApp"] = verdict.summary;
    // The names the test library reads after a failed run; "resultMessage", unless the script
    // writes its own text there, is the failed requirement's id, or empty when it names none.
    engine.variables["explaination"] = verdict.summary;
    if (!ownResultMessage)
        engine.variables["resultMessage"] = verdict.requirement;
    call.result(verdict.pass ? "1" : "0");
}

void AnalyzerEngine::stopScript(Call&) {}

void AnalyzerEngine::getScriptVar(Call& call)
{
    const auto& variables = call.object<ScriptEngineObject>().variables;
    const auto found = variables.find(call.text(0));
    if (found == variables.end())
        throw AnalyzerError("the script has no variable " + call.text(0));
    call.result(found->second);
}

void AnalyzerEngine::setScriptVar(Call& call) { call.object<ScriptEngineObject>().variables[call.text(0)] = call.text(1); }
