#pragma once
// One request to the analyzer software and its response, as JSON over the shared connection.
#include <cstddef>
#include <cstdint>
#include <memory>

#include <rapidjson/document.h>

#include "groundwork/SafeString.h"
#include "groundwork/SvWrapper.h"

class CAnalyzerSocket;

// Where the bytes of a response come from: the connection, or a buffer (the fuzz target).
class IResponseBytes
{
public:
    virtual ~IResponseBytes() = default;
    // Exactly count bytes, or an exception.
    virtual void receive(void* buffer, std::uint32_t count) = 0;
    // The rest of the frame is left unread, so the source is out of step from here on.
    virtual void abandon(const CSafeString& reason) = 0;
};

// Serves exactly one exchange: built, sent, answered, read, destroyed.
class RemoteLecroyCommand
{
public:
    using sv = basic_sv_wrapper<char>;

    RemoteLecroyCommand();
    ~RemoteLecroyCommand();
    RemoteLecroyCommand(const RemoteLecroyCommand&) = delete;
    RemoteLecroyCommand& operator=(const RemoteLecroyCommand&) = delete;

    void setRequestMethod(sv name);
    void setRequestFunction(sv name);
    void setRequestID(std::uint64_t id);
    void setRequestResult();
    void addRequestParameter(sv typeName, sv value);

    // One exchange; throws on every failure of it.
    void sendCommandAndGetResponse(const std::shared_ptr<CAnalyzerSocket>& socket);
    void sendRequest(const std::shared_ptr<CAnalyzerSocket>& socket);
    void getResponse(const std::shared_ptr<CAnalyzerSocket>& socket);
    // The response half over any byte source: length framing, then readResponseText.
    void readResponse(IResponseBytes& source);
    // Parses a whole response text into the command and checks its "error".
    void readResponseText(const char* text, std::size_t length);

    bool getResponseResult(CSafeString& text) const;
    bool getResponseParameter(std::uint64_t position, CSafeString& text) const;
    std::uint64_t responseParameterCount() const;

    bool processString(const rapidjson::Value& value, CSafeString& text) const;
    bool processVariant(const rapidjson::Value& value, CSafeString& text) const;
    bool processArray(const rapidjson::Value& value, CSafeString& text) const;

private:
    void __setBaseParameter(sv key, rapidjson::Value& value);
    void clear();

    rapidjson::Document m_document;
    // The request's parameter objects while it is built; the returned parameters afterwards.
    rapidjson::Value m_parameters;
};
