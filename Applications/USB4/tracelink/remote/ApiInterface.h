#pragma once

#include <cstdint>

#include "tracelink/remote/RemoteProxy.h"

// The remote API itself: its functions go out with id 0.
class CApiInterface : public CRemoteProxy
{
public:
    using CRemoteProxy::CRemoteProxy;

    // The id of a new analyzer object.
    std::uint64_t CreateInstance();
    // "Cleanup": the server drops every object of this connection.
    void DestroyInstance();

private:
    RemoteCall function(RemoteCall::sv name) const { return RemoteCall(m_socket, true, name, 0); }
};
