#pragma once
// What routers send the connection manager unasked, and answers held back:
// each waits for its time. Notifications go once. Hot plug events go again
// every Notification Timeout of their router (ROUTER_CS_4) until the
// connection manager acknowledges them with HP_ACK. A router whose
// topology ID is not valid holds its own until it is (it has no route to
// send them by); a router that powers off takes its own with it.

#include <cstdint>
#include <list>
#include <vector>

#include "benchsim/FaultSwitch.h"
#include "benchsim/fabric/ControlPacketCodec.h"
#include "benchsim/hostif/RingPeer.h"
#include "groundwork/Clock.h"

namespace fabric {

class Router;

extern const FaultSwitch kHotPlugNotResent;

class NotificationQueue
{
public:
    void notify(const Router& from, const NotificationFields& fields, Clock::time_point when);
    void hotPlug(const Router& from, std::uint8_t adapter, bool unplug, Clock::time_point when);
    // An answer that leaves at `when`.
    void answer(std::vector<std::uint8_t> bytes, Pdf pdf, Clock::time_point when);

    // Everything due by `now`, in the order it fell due. A hot plug event
    // that fell due several times while nobody looked goes once; without
    // `resend` it goes only the first time and then waits for its HP_ACK.
    std::vector<hostif::TransportPacket> due(Clock::time_point now, bool resend = true);
    // HP_ACK for a router's adapter: ends the resending of the matching event.
    bool acknowledge(const Router& from, std::uint8_t adapter, bool unplug);
    void forget(const Router& router);
    // Hot plug events of a router not yet acknowledged.
    std::size_t unacknowledged(const Router& router) const;

private:
    struct Entry {
        const Router* from = nullptr; // null for an answer
        Clock::time_point due{};
        Pdf pdf = Pdf::Notification;
        NotificationFields fields;
        std::uint8_t adapter = 0;
        bool unplug = false;
        std::vector<std::uint8_t> bytes; // an answer's
    };
    std::list<Entry> m_Entries;
};

} // namespace fabric
