#include "tracelink/protocol/RemoteLecroyCommand.h"

#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <string>
#include <string_view>
#include <vector>

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/log/TestSuiteLog.h"
#include "conformkit/state/AppState.h"
#include "groundwork/DoThrow.h"
#include "groundwork/JsonNesting.h"
#include "groundwork/ZelException.h"
#include "tracelink/protocol/AnalyzerSocket.h"
#include "tracelink/protocol/ProtocolVocabulary.h"

using namespace tracelink;

namespace
{
constexpr const char* kResultNotFound = "Result field in response not found.";
constexpr const char* kResultUnknownFormat = "Result is an unknown format.";
constexpr const char* kValueNotFound = "Result value not found.";
constexpr const char* kValueNotString = "Result value cannot be parsed as string.";

rapidjson::Value Text(RemoteLecroyCommand::sv text, rapidjson::Document::AllocatorType& pool)
{
    return rapidjson::Value(text.data() != nullptr ? text.data() : "", static_cast<rapidjson::SizeType>(text.size()),
                            pool);
}

void LogVerbose(const char* format, const char* text)
{
    // The texts can be long; skip formatting them when the level is not shown.
    if (CAppState::IsLogVerbosityLevel(Verbose))
        CAppState::Log()->Write(TEST_STATUS_PASS, Verbose, format, text);
}

void Fail(const char* message) { CAppState::Log()->Fail(message); }

class SocketBytes : public IResponseBytes
{
public:
    explicit SocketBytes(CAnalyzerSocket& socket) : m_socket(socket) {}
    void receive(void* buffer, std::uint32_t count) override { m_socket.receiveInStep(buffer, count); }
    void abandon(const CSafeString& reason) override { m_socket.markBroken(reason); }

private:
    CAnalyzerSocket& m_socket;
};
} // namespace

RemoteLecroyCommand::RemoteLecroyCommand() : m_parameters(rapidjson::kArrayType)
{
    m_document.SetObject();
    rapidjson::Value root(rapidjson::StringRef(kRootValue));
    __setBaseParameter(kKeyRoot, root);
}

RemoteLecroyCommand::~RemoteLecroyCommand() = default;

void RemoteLecroyCommand::__setBaseParameter(sv key, rapidjson::Value& value)
{
    auto& pool = m_document.GetAllocator();
    m_document.AddMember(Text(key, pool), value, pool);
}

void RemoteLecroyCommand::setRequestMethod(sv name)
{
    rapidjson::Value value = Text(name, m_document.GetAllocator());
    __setBaseParameter(kKeyMethod, value);
}

void RemoteLecroyCommand::setRequestFunction(sv name)
{
    rapidjson::Value value = Text(name, m_document.GetAllocator());
    __setBaseParameter(kKeyFunction, value);
}

void RemoteLecroyCommand::setRequestID(std::uint64_t id)
{
    const std::string digits = std::to_string(id);
    rapidjson::Value value = Text(digits, m_document.GetAllocator());
    __setBaseParameter(kKeyId, value);
}

void RemoteLecroyCommand::setRequestResult()
{
    rapidjson::Value null;
    __setBaseParameter(kKeyResult, null);
}

void RemoteLecroyCommand::addRequestParameter(sv typeName, sv value)
{
    auto& pool = m_document.GetAllocator();
    rapidjson::Value parameter(rapidjson::kObjectType);
    parameter.AddMember(rapidjson::StringRef(kKeyType), Text(typeName, pool), pool);
    parameter.AddMember(rapidjson::StringRef(kKeyValue), Text(value, pool), pool);
    m_parameters.PushBack(parameter, pool);
}

void RemoteLecroyCommand::sendCommandAndGetResponse(const std::shared_ptr<CAnalyzerSocket>& socket)
{
    sendRequest(socket);
    clear();
    try {
        getResponse(socket);
    } catch (const ZelException&) {
        // An answer that the test computer's own failure spoiled (the simulated analyzer keeps its
        // files on this computer's disk) is neither the analyzer's nor the product's: the run
        // stops for the test computer here, before anyone logs the answer.
        if (const CTestSuiteLog* suite = CAppState::AppStateSet() ? CAppState::TestSuiteLog() : nullptr;
            suite != nullptr && !suite->RecordFailure().empty())
            FlushOutput(true);
        throw;
    }
}

void RemoteLecroyCommand::clear()
{
    m_document.SetObject();
    m_parameters.SetArray();
    m_document.GetAllocator().Clear();
}

void RemoteLecroyCommand::sendRequest(const std::shared_ptr<CAnalyzerSocket>& socket)
{
    socket->verifyInStep();
    __setBaseParameter(kKeyParameters, m_parameters);
    m_parameters.SetArray();

    rapidjson::StringBuffer text;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(text);
    m_document.Accept(writer);
    const std::size_t length = text.GetSize();
    // The length field has 16 bits: a longer text cannot be framed, and cutting its
    // length would leave the rest on the connection as garbage.
    if (length > kMaxRequestText)
        DoThrow<ZelRunTimeException>("Lecroy request of %u bytes is longer than a request frame allows (%u bytes).",
                                     static_cast<unsigned>(length), kMaxRequestText);

    if (CAppState::IsLogVerbosityLevel(Verbose)) {
        const auto method = m_document.FindMember(kKeyMethod);
        auto& parameters = m_document[kKeyParameters];
        if (method != m_document.MemberEnd() && method->value == kSetInformationString && !parameters.Empty()) {
            // The information string carries an access key: the logged copy shows a row of
            // asterisks in its place (the frame is written already).
            auto& secret = parameters[0][kKeyValue];
            secret.SetString(std::string(secret.GetStringLength(), '*').c_str(), m_document.GetAllocator());
            rapidjson::StringBuffer masked;
            rapidjson::PrettyWriter<rapidjson::StringBuffer> maskedWriter(masked);
            m_document.Accept(maskedWriter);
            LogVerbose("Request: %s", masked.GetString());
        } else {
            LogVerbose("Request: %s", text.GetString());
        }
    }

    std::string frame;
    frame.reserve(length + kRequestTag.size() + kRequestLengthBytes);
    frame.append(kRequestTag);
    frame.push_back(static_cast<char>((length >> 8) & 0xFF));
    frame.push_back(static_cast<char>(length & 0xFF));
    frame.append(text.GetString(), length);
    socket->sendInStep(frame.data(), static_cast<std::uint32_t>(frame.size()));
}

void RemoteLecroyCommand::getResponse(const std::shared_ptr<CAnalyzerSocket>& socket)
{
    SocketBytes source(*socket);
    readResponse(source);
}

void RemoteLecroyCommand::readResponse(IResponseBytes& source)
{
    unsigned char header[kResponseLengthBytes] = {};
    source.receive(header, sizeof(header));
    const std::uint32_t length = (std::uint32_t(header[0]) << 24) | (std::uint32_t(header[1]) << 16) |
                                 (std::uint32_t(header[2]) << 8) | std::uint32_t(header[3]);
    if (length == 0)
        DoThrow<ZelRunTimeException>("Lecroy response json string is length zero.");
    if (length > kMaxResponseText) {
        // The announced bytes stay on the connection, unread.
        const std::string reason = "Lecroy response length " + std::to_string(length) + " is above the limit of " +
                                   std::to_string(kMaxResponseText) + " bytes.";
        source.abandon(reason.c_str());
        DoThrow<ZelRunTimeException>("%s", reason);
    }
    std::vector<char> text(std::size_t(length) + 1, '\0');
    source.receive(text.data(), length);
    readResponseText(text.data(), length);
}

void RemoteLecroyCommand::readResponseText(const char* text, std::size_t length)
{
    clear();
    // Real responses nest two or three levels; the reading rules below recurse once a level.
    if (const SJsonReading reading = ReadJsonText(m_document, std::string_view(text, length)); !reading) {
        const auto offset = static_cast<unsigned>(reading.result.Offset());
        m_document.SetObject();
        if (reading.tooDeep)
            DoThrow<ZelRunTimeException>("Lecroy response nests deeper than %u levels (offset %u).", kMaxJsonNesting,
                                         offset);
        DoThrow<ZelRunTimeException>("Response JSON parse error: %s (offset %u)",
                                     rapidjson::GetParseError_En(reading.result.Code()), offset);
    }
    LogVerbose("Response: %s", std::string(text, length).c_str());
    if (!m_document.IsObject()) {
        m_document.SetObject();
        DoThrow<ZelRunTimeException>("Lecroy response is not a JSON object.");
    }

    const auto error = m_document.FindMember(kKeyError);
    if (error != m_document.MemberEnd()) {
        const char* message = error->value.IsString() ? error->value.GetString() : "Unknown Error";
        DoThrow<ZelRunTimeException>("Lecroy API failed: %s", message);
    }
    const auto parameters = m_document.FindMember(kKeyParameters);
    if (parameters != m_document.MemberEnd() && parameters->value.IsArray()) {
        auto& pool = m_document.GetAllocator();
        for (const auto& element : parameters->value.GetArray())
            m_parameters.PushBack(rapidjson::Value(element, pool), pool);
    }
}

bool RemoteLecroyCommand::getResponseResult(CSafeString& text) const
{
    text.clear();
    if (!m_document.IsObject()) {
        Fail(kResultNotFound);
        return false;
    }
    const auto result = m_document.FindMember(kKeyResult);
    if (result == m_document.MemberEnd()) {
        Fail(kResultNotFound);
        return false;
    }
    const auto& value = result->value;
    if (value.IsString())
        return processString(value, text);
    if (value.IsObject())
        return processVariant(value, text);
    if (value.IsArray())
        return processArray(value, text);
    Fail(kResultUnknownFormat);
    return false;
}

std::uint64_t RemoteLecroyCommand::responseParameterCount() const { return m_parameters.Size(); }

bool RemoteLecroyCommand::getResponseParameter(std::uint64_t position, CSafeString& text) const
{
    const std::uint64_t count = m_parameters.Size();
    if (position >= count) {
        CAppState::Log()->Fail("Index out of range: %u > %u", static_cast<unsigned>(position),
                               static_cast<unsigned>(count));
        return false;
    }
    return processVariant(m_parameters[static_cast<rapidjson::SizeType>(position)], text);
}

bool RemoteLecroyCommand::processString(const rapidjson::Value& value, CSafeString& text) const
{
    if (!text.empty())
        text += ' ';
    text.append(value.GetString(), value.GetStringLength());
    return true;
}

bool RemoteLecroyCommand::processArray(const rapidjson::Value& value, CSafeString& text) const
{
    for (const auto& element : value.GetArray()) {
        if (element.IsString()) {
            processString(element, text);
        } else if (element.IsObject()) {
            processVariant(element, text);
        } else if (element.IsArray()) {
            processArray(element, text);
        } else {
            Fail(kValueNotString);
            return false;
        }
    }
    return true;
}

bool RemoteLecroyCommand::processVariant(const rapidjson::Value& value, CSafeString& text) const
{
    if (!value.IsObject() || !value.HasMember(kKeyValue)) {
        Fail(kValueNotFound);
        return false;
    }
    const auto& inner = value[kKeyValue];
    if (inner.IsString())
        return processString(inner, text);
    if (inner.IsObject()) {
        processVariant(inner, text);
        return true;
    }
    if (inner.IsArray()) {
        processArray(inner, text);
        return true;
    }
    Fail(kValueNotString);
    return false;
}
