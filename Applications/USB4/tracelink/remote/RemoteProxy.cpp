#include "tracelink/remote/RemoteProxy.h"

#include <string>

#include "tracelink/protocol/ProtocolVocabulary.h"

using namespace tracelink;

RemoteCall::RemoteCall(const std::shared_ptr<CAnalyzerSocket>& socket, bool apiFunction, sv name, std::uint64_t id)
    : m_socket(socket)
{
    if (apiFunction)
        m_command.setRequestFunction(name);
    else
        m_command.setRequestMethod(name);
    m_command.setRequestID(id);
}

RemoteCall& RemoteCall::asks()
{
    m_command.setRequestResult();
    return *this;
}

RemoteCall& RemoteCall::arg(sv typeName, sv value)
{
    m_command.addRequestParameter(typeName, value);
    return *this;
}

RemoteCall& RemoteCall::text(sv value) { return arg(kTypeBstr, value); }
RemoteCall& RemoteCall::i2(std::uint16_t value) { return arg(kTypeI2, std::to_string(value)); }
RemoteCall& RemoteCall::i4(std::int64_t value) { return arg(kTypeI4, std::to_string(value)); }
RemoteCall& RemoteCall::i8(std::int64_t value) { return arg(kTypeI8, std::to_string(value)); }
RemoteCall& RemoteCall::i8(std::uint64_t value) { return arg(kTypeI8, std::to_string(value)); }
RemoteCall& RemoteCall::vtInt(std::uint8_t value) { return arg(kTypeInt, std::to_string(value)); }
RemoteCall& RemoteCall::variant(sv value) { return arg(kTypeVariant, value); }

RemoteCall& RemoteCall::send()
{
    m_command.sendCommandAndGetResponse(m_socket);
    return *this;
}

CSafeString RemoteCall::result() const
{
    CSafeString text;
    m_command.getResponseResult(text);
    return text;
}

bool RemoteCall::parameter(std::uint64_t position, CSafeString& text) const
{
    return m_command.getResponseParameter(position, text);
}

CSafeString RemoteCall::parameter(std::uint64_t position) const
{
    CSafeString text;
    parameter(position, text);
    return text;
}
