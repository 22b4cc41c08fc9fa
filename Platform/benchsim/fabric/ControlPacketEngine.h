#pragma once
// The routers' side of the control protocol. Every frame from the host is
// checked (a bad CRC or a malformed frame is dropped and logged), routed by
// its route string from the host router down (an adapter that does not exist
// or cannot forward earns ERR_ADP, a locked one ERR_LOCK, a link not in CL0
// ERR_CONN, from the router that met it), and served by its target router:
// read and write requests are answered with route, address, size, space and
// sequence number echoed (and for router space the adapter the request
// arrived on), or with the error notification the access earns (ERR_ADDR,
// ERR_ADP, ERR_LEN); HP_ACK notifications end a hot plug event's resending.

#include <set>

#include "benchsim/fabric/Adapter.h"
#include "benchsim/fabric/ControlPacketCodec.h"
#include "benchsim/hostif/RingPeer.h"
#include "groundwork/Clock.h"

class FaultSwitch;

namespace fabric {

class Fabric;
class Router;

extern const FaultSwitch kRouterSilent;
extern const FaultSwitch kFirstResponseLate;

class ControlPacketEngine
{
public:
    explicit ControlPacketEngine(Fabric& fabric) : m_Fabric(fabric) {}

    void fromHost(const hostif::TransmitFrame& frame, Clock::time_point now);
    // A new power-on: the late-response fault delays a router's first answer again.
    void forget(const Router& router) { m_Answered.erase(&router); }

private:
    // Where a route leads: its router, or the error met on the way and the router that met it.
    struct Walk {
        Router* target = nullptr;
        Router* reporter = nullptr;
        AccessResult error;
    };
    Walk walk(const Route& route, Clock::time_point now) const;
    void request(const HostFrame& frame, Clock::time_point now);
    void notification(const HostFrame& frame, Clock::time_point now);
    void answer(Router& target, std::vector<std::uint8_t> bytes, Pdf pdf, Clock::time_point now);
    void error(Router& reporter, const AccessError& error);

    Fabric& m_Fabric;
    std::set<const Router*> m_Answered;
};

} // namespace fabric
