#pragma once
// The one pattern of every proxy method: a fresh command, one exchange on the shared
// connection, the result or returned parameters read back. Proxies catch nothing.
#include <cstdint>
#include <memory>

#include "groundwork/SafeString.h"
#include "groundwork/SvWrapper.h"
#include "tracelink/protocol/RemoteLecroyCommand.h"

class CAnalyzerSocket;

// One remote call while it is built, sent and read; the command goes with it.
class RemoteCall
{
public:
    using sv = basic_sv_wrapper<char>;

    RemoteCall(const std::shared_ptr<CAnalyzerSocket>& socket, bool apiFunction, sv name, std::uint64_t id);
    RemoteCall(const RemoteCall&) = delete;
    RemoteCall& operator=(const RemoteCall&) = delete;

    // "result": null in the request.
    RemoteCall& asks();
    RemoteCall& arg(sv typeName, sv value);
    RemoteCall& text(sv value);
    RemoteCall& i2(std::uint16_t value);
    RemoteCall& i4(std::int64_t value);
    RemoteCall& i8(std::int64_t value);
    RemoteCall& i8(std::uint64_t value);
    RemoteCall& vtInt(std::uint8_t value);
    RemoteCall& variant(sv value);

    RemoteCall& send();
    // The result text; empty (and logged) when missing or unreadable.
    CSafeString result() const;
    // Appends the returned parameter at the position to text.
    bool parameter(std::uint64_t position, CSafeString& text) const;
    CSafeString parameter(std::uint64_t position) const;

private:
    std::shared_ptr<CAnalyzerSocket> m_socket;
    RemoteLecroyCommand m_command;
};

// Holds its share of the connection; destroying a proxy sends nothing.
class CRemoteProxy
{
public:
    explicit CRemoteProxy(std::shared_ptr<CAnalyzerSocket> socket) : m_socket(std::move(socket)) {}

protected:
    std::shared_ptr<CAnalyzerSocket> m_socket;
};

// A proxy of one remote object, named by the id the server handed out.
class CRemoteObject : public CRemoteProxy
{
public:
    CRemoteObject(std::shared_ptr<CAnalyzerSocket> socket, std::uint64_t objectId)
        : CRemoteProxy(std::move(socket)), m_objectId(objectId)
    {
    }
    std::uint64_t objectId() const noexcept { return m_objectId; }

protected:
    RemoteCall method(RemoteCall::sv name) const { return RemoteCall(m_socket, false, name, m_objectId); }

    std::uint64_t m_objectId;
};
