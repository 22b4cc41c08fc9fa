#include "benchsim/analyzer/AnalyzerSoftware.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <array>
#include <charconv>

#include "analyzer/internal/AnalyzerEngine.h"
#include "benchsim/analyzer/AnalyzerFaults.h"
#include "benchsim/analyzer/RemoteFileStore.h"
#include "conformkit/log/TestSuiteLog.h"
#include "conformkit/state/AppState.h"

namespace
{
enum class Target { Api, Analyzer, Trace, RecordingOptions, ScriptEngine };

// The variant index of each kind of object.
constexpr std::size_t IndexOf(Target target) { return static_cast<std::size_t>(target) - 1; }
constexpr std::array<const char*, 4> kObjectNames = {"an analyzer", "a trace", "a recording-options object",
                                                     "a script engine"};

struct Method {
    std::string_view name;
    Target target;
    // The parameter types, in order, separated by blanks.
    std::string_view signature;
    AnalyzerEngine::Handler handler;
};

using E = AnalyzerEngine;
constexpr Method kMethods[] = {
    {"CreateInstance", Target::Api, "", &E::createInstance},
    {"Cleanup", Target::Api, "", &E::cleanup},
    {"GetVersion", Target::Analyzer, "VT_INT", &E::getVersion},
    {"OpenFile", Target::Analyzer, "VT_BSTR", &E::openFile},
    {"StartRecording", Target::Analyzer, "VT_BSTR", &E::startRecording},
    {"StopRecording", Target::Analyzer, "VT_I4", &E::stopRecording},
    {"StopRecordingAndWaitForTrace", Target::Analyzer, "", &E::stopRecordingAndWaitForTrace},
    {"SetInformationString", Target::Analyzer, "VT_BSTR VT_I4", &E::setInformationString},
    {"GetRecordingOptions", Target::Analyzer, "", &E::getRecordingOptions},
    {"UsbUnplugPlug", Target::Analyzer, "", &E::usbUnplugPlug},
    {"BindUnit", Target::Analyzer, "VT_I2", &E::bindUnit},
    {"GetHardwareInfo", Target::Analyzer, "", &E::getHardwareInfo},
    {"ApplyRecordingOptions", Target::Analyzer, "VT_BSTR", &E::applyRecordingOptions},
    {"StartUSB4Generation", Target::Analyzer, "VT_BSTR", &E::startGeneration},
    {"StopUSB4Generation", Target::Analyzer, "", &E::stopGeneration},
    {"ResumeUSB4Generation", Target::Analyzer, "", &E::resumeGeneration},
    {"WaitForUSB4GenerationIdle", Target::Analyzer, "VT_I4 VT_VARIANT VT_VARIANT", &E::waitForGenerationIdle},
    {"WaitForUSB4GenerationPauseTag", Target::Analyzer, "VT_I4 VT_VARIANT VT_VARIANT VT_VARIANT",
     &E::waitForGenerationPauseTag},
    {"GetConnectedAnalyzersSN", Target::Analyzer, "", &E::getConnectedAnalyzersSN},
    {"RestartAnalyzer", Target::Analyzer, "VT_I4", &E::restartAnalyzer},
    {"IsRestartRequired", Target::Analyzer, "VT_I4 VT_VARIANT", &E::isRestartRequired},
    {"OpenUserFile", Target::Analyzer, "VT_BSTR VT_I4", &E::openUserFile},
    {"CloseUserFile", Target::Analyzer, "VT_I8", &E::closeUserFile},
    {"ReadUserFile", Target::Analyzer, "VT_I8 VT_I8 VT_VARIANT", &E::readUserFile},
    {"WriteUserFile", Target::Analyzer, "VT_I8 VT_BSTR", &E::writeUserFile},
    {"SeekUserFile", Target::Analyzer, "VT_I8 VT_I8", &E::seekUserFile},
    {"GetUserFileSize", Target::Analyzer, "VT_I8", &E::getUserFileSize},
    {"CreateUserFolder", Target::Analyzer, "VT_BSTR", &E::createUserFolder},
    {"AddComplianceVersion", Target::Trace, "VT_BSTR", &E::addComplianceVersion},
    {"GetName", Target::Trace, "", &E::getName},
    {"GetVScriptEngine", Target::Trace, "VT_BSTR", &E::getVScriptEngine},
    {"GetPacketsCount", Target::Trace, "", &E::getPacketsCount},
    {"SaveAs", Target::Trace, "VT_BSTR", &E::saveAs},
    {"IsLevelDecodeFinished", Target::Trace, "VT_I4", &E::isLevelDecodeFinished},
    {"ExportUSB4TunneledProtocolTraffic", Target::Trace, "VT_BSTR VT_INT", &E::exportTunneledTraffic},
    {"Load", Target::RecordingOptions, "VT_BSTR", &E::loadRecordingOptions},
    {"Save", Target::RecordingOptions, "VT_BSTR", &E::saveRecordingOptions},
    {"ChangeUsbRecordingOptionSetting", Target::RecordingOptions, "VT_I4 VT_I4", &E::changeRecordingOption},
    {"RunVScript", Target::ScriptEngine, "", &E::runScript},
    {"Stop", Target::ScriptEngine, "", &E::stopScript},
    {"GetScriptVar", Target::ScriptEngine, "VT_BSTR", &E::getScriptVar},
    {"SetScriptVar", Target::ScriptEngine, "VT_BSTR VT_I4", &E::setScriptVar},
};

const Method* Find(std::string_view name)
{
    for (const Method& method : kMethods)
        if (method.name == name)
            return &method;
    return nullptr;
}

std::string SignatureOf(const AnalyzerRequest& request)
{
    std::string types;
    for (const auto& parameter : request.parameters)
        types += (types.empty() ? "" : " ") + parameter.type;
    return types;
}

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

void WriteText(Writer& writer, std::string_view text)
{
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

void WriteResult(Writer& writer, const std::string& result, bool asNumber)
{
    writer.Key("result");
    if (!asNumber) {
        WriteText(writer, result);
        return;
    }
    std::int64_t number = 0;
    std::from_chars(result.data(), result.data() + result.size(), number);
    writer.Int64(number);
}

std::string ReplyText(const AnalyzerReply& reply, bool numericResult)
{
    rapidjson::StringBuffer text;
    Writer writer(text);
    writer.StartObject();
    if (reply.result)
        WriteResult(writer, *reply.result, numericResult);
    if (!reply.returned.empty()) {
        writer.Key("parameters");
        writer.StartArray();
        for (const auto& value : reply.returned) {
            writer.StartObject();
            writer.Key("value");
            WriteText(writer, value);
            writer.EndObject();
        }
        writer.EndArray();
    }
    writer.EndObject();
    return {text.GetString(), text.GetSize()};
}

std::string ErrorText(std::string_view message)
{
    rapidjson::StringBuffer text;
    Writer writer(text);
    writer.StartObject();
    writer.Key("error");
    WriteText(writer, message);
    writer.EndObject();
    return {text.GetString(), text.GetSize()};
}
} // namespace

void AnalyzerEngine::Call::returned(std::map<std::size_t, std::string> values)
{
    for (std::size_t i = 0; i < request.parameters.size(); ++i) {
        const auto given = values.find(i);
        reply.returned.push_back(given != values.end() ? given->second : request.parameters[i].value);
    }
}

AnalyzerReply AnalyzerEngine::call(std::uint64_t connection, const AnalyzerRequest& request)
{
    const Method* method = Find(request.name);
    if (method == nullptr)
        throw AnalyzerError("unknown " + std::string(request.apiFunction ? "function " : "method ") + request.name);
    if ((method->target == Target::Api) != request.apiFunction)
        throw AnalyzerError(request.name + (request.apiFunction ? " is a method, not a function of the API"
                                                                : " is a function of the API, not a method"));
    if (SignatureOf(request) != method->signature)
        throw AnalyzerError(request.name + " takes the parameters (" + std::string(method->signature) + "), not (" +
                            SignatureOf(request) + ")");

    installFiles();
    Call call{connection, request, nullptr, {}};
    if (method->target == Target::Api) {
        if (request.id != 0)
            throw AnalyzerError("the API's functions are called with id 0");
    } else {
        const auto entry = m_objects.find(request.id);
        if (entry == m_objects.end() || entry->second.owner != connection)
            throw AnalyzerError("no object has the id " + std::to_string(request.id));
        const std::size_t kind = entry->second.object.index();
        if (kind != IndexOf(method->target))
            throw AnalyzerError(request.name + " is not a method of " + kObjectNames[kind]);
        call.target = &entry->second.object;
    }
    (this->*method->handler)(call);
    return std::move(call.reply);
}

AnalyzerSoftware::AnalyzerSoftware(AnalyzerSetup setup, std::filesystem::path storeRoot, Bench& bench,
                                   const char* source)
    : m_engine(std::make_unique<AnalyzerEngine>(std::move(setup), std::move(storeRoot), bench, source))
{
}

AnalyzerSoftware::~AnalyzerSoftware() = default;

void AnalyzerSoftware::installFiles() const { m_engine->installFiles(); }

std::string AnalyzerSoftware::answer(std::uint64_t connection, std::string_view text)
{
    AnalyzerEngine& engine = *m_engine;
    std::string reply;
    if (engine.faultOn(analyzerfaults::kErrorReply)) {
        reply = ErrorText("the analyzer software refused the call (simulated failure)");
    } else {
        try {
            const AnalyzerRequest request = ParseRequest(text);
            reply = ReplyText(engine.call(connection, request), engine.faultOn(analyzerfaults::kNumericResult));
        } catch (const StoreDiskError& error) {
            // The bench's own failure: the run is stopped for the test computer before the answer
            // leaves, so that no test takes the answer for the analyzer's.
            engine.events().refused(engine.source(), error.what());
            if (CAppState::AppStateSet())
                if (CTestSuiteLog* suite = CAppState::TestSuiteLog())
                    suite->RecordFailure(error.what(), "the simulated analyzer's files");
            reply = ErrorText(std::string("the test computer cannot keep the simulated analyzer's files: ") +
                              error.what());
        } catch (const std::exception& error) {
            engine.events().refused(engine.source(), error.what());
            reply = ErrorText(error.what());
        }
    }
    if (engine.faultOn(analyzerfaults::kMalformedReply))
        reply.pop_back();
    return reply;
}

void AnalyzerSoftware::release(std::uint64_t connection) { m_engine->release(connection); }

void AnalyzerSoftware::cable(std::optional<std::uint32_t> serial, std::uint64_t link) { m_engine->cable(serial, link); }
