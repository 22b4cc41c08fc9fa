#pragma once
// The routers' side of the control protocol. Every frame from the host is
// checked (a bad CRC or a malformed frame is dropped and logged) and routed by
// its route string from the host router down. A router whose topology ID is
// not valid takes every request as its own, whatever levels follow: it
// answers requests for its router space (addressed with the request's route)
// and drops the others. On the way down, an adapter that does not exist or
// cannot forward earns ERR_ADP, a port whose link is down ERR_CONN, a locked
// one ERR_LOCK, from the router that met it. The target answers read and
// write requests with route, address, size, space and sequence number echoed
// (and for router space the adapter the request arrived on), or with the
// error notification the access earns (ERR_ADDR, ERR_ADP, ERR_LEN); HP_ACK
// ends a hot plug event's resending and a Notification Acknowledgement the
// resending of a router's errors. Each router takes its forwarding time to
// pass a packet on, and every link crossing goes into the log with its link
// and time. Packets a device router sends up unasked are CRC-checked by each
// router they enter and dropped when bad; one that is not bound for the
// connection manager (a request, its CM bit clear) came the wrong way and is
// dropped by the first router it enters.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <span>
#include <vector>

#include "benchsim/fabric/Adapter.h"
#include "benchsim/fabric/ControlPacketCodec.h"
#include "benchsim/hostif/RingPeer.h"
#include "groundwork/Clock.h"

class FaultSwitch;

namespace fabric {

class Fabric;
class Link;
class Router;

extern const FaultSwitch kRouterSilent;
extern const FaultSwitch kFirstResponseLate;
extern const FaultSwitch kAnswersUnenumerated;
extern const FaultSwitch kUnenumeratedForwards;
extern const FaultSwitch kReadsPastEnd;
extern const FaultSwitch kReadSizeGrows;
extern const FaultSwitch kLongReadsRefused;
extern const FaultSwitch kForwardSlow;
extern const FaultSwitch kBadCrcForwarded;
extern const FaultSwitch kRequestsFromBelowAnswered;
extern const FaultSwitch kNoLinkAnswersErrLock;

// What the exerciser did to the transport layer header of a packet it sends: a HEC error (true:
// single-bit, which the receiver corrects) and reserved bits set (which the receiver ignores).
struct SentHeader {
    std::optional<bool> hecError;
    bool reservedBits = false;
};
// How a link crossing's trace text tells what was done to the packet's header: "" for nothing.
std::string SentHeaderText(const SentHeader& header);
// A control record's value: its PDF (bits 0 to 7) and its transport layer header as a capture shows
// it: a single-bit HEC error, which the syndrome tells (bit 8), a multi-bit one (bit 9), reserved
// bits set (bit 10).
std::uint64_t ControlRecordValue(std::uint8_t pdf, const SentHeader& header = {});
// The header of a control record as its value holds it (nothing done to it for any other event).
SentHeader CapturedHeaderOf(const BenchEvent& event);

class ControlPacketEngine
{
public:
    explicit ControlPacketEngine(Fabric& fabric) : m_Fabric(fabric) {}

    void fromHost(const hostif::TransmitFrame& frame, Clock::time_point now);
    // A request or Notification Acknowledgement the exerciser sends down `link` as the connection
    // manager of the router below it (UFP set-ups, where it stands in the downstream port's
    // place), its header spoilt as `header` says: that router takes it as its own, and its
    // answers end at the exerciser.
    void fromAbove(Link& link, const std::vector<std::uint8_t>& bytes, Pdf pdf, const SentHeader& header,
                   Clock::time_point now);
    // A packet the router at the end of `links` (host first) sends towards the
    // host unasked, CRC and all.
    void fromDevice(std::span<Link* const> links, std::vector<std::uint8_t> bytes, Pdf pdf, Clock::time_point now);
    // A new power-on: the late-response fault delays a router's first answer again.
    void forget(const Router& router) { m_Answered.erase(&router); }

private:
    // Where a route leads: its router, or the error met on the way and the
    // router that met it; the links crossed and when the packet arrived.
    struct Walk {
        Router* target = nullptr;
        Router* reporter = nullptr;
        AccessResult error;
        std::vector<Link*> links;
        Clock::time_point arrived{};
        // The answers go no further than the exerciser at the top of the links.
        bool toExerciser = false;
    };
    Walk walk(const Route& route, std::span<const std::uint8_t> bytes, std::uint8_t pdf, Clock::time_point now) const;
    void request(const HostFrame& frame, std::span<const std::uint8_t> bytes, std::uint8_t pdf, Clock::time_point now);
    // The target of the walk answers the request.
    void answer(const Walk& found, const HostFrame& frame);
    // The target's read: data, or the error the read earns.
    AccessResult read(Router& target, const ConfigHeader& header, std::vector<std::uint32_t>& data,
                      Clock::time_point now) const;
    void notification(const HostFrame& frame, std::span<const std::uint8_t> bytes, std::uint8_t pdf,
                      Clock::time_point now);
    void notificationAcknowledged(const HostFrame& frame, std::span<const std::uint8_t> bytes, std::uint8_t pdf,
                                  Clock::time_point now);
    // Sends a router's packet up the links it came down by; it reaches the host
    // after every router on the way has passed it on.
    // A packet crossing `link` up with a header the exerciser damaged: false when the receiver drops it.
    bool headerSurvives(Link& link, Clock::time_point when);
    // A request that came up into the parent's downstream port, answered back down it (the
    // requests_from_below_answered fault).
    void answerDown(Link& link, const HostFrame& frame, Clock::time_point when);
    void up(const Walk& found, Router& sender, std::vector<std::uint8_t> bytes, Pdf pdf);
    void error(const Walk& found, Router& reporter, const Route& route, const AccessError& error);
    std::chrono::nanoseconds forwardingTime(const Router& router) const;

    Fabric& m_Fabric;
    std::set<const Router*> m_Answered;
};

} // namespace fabric
