#pragma once
// What routers send the connection manager unasked, and answers held back:
// each waits for its time.
// - Notifications go once, except the errors a router raises unasked
//   (ERR_LINK, ERR_HEC, ERR_PLUG), which go again every Notification Timeout
//   of their router (ROUTER_CS_4) until a Notification Acknowledgement (or an
//   Enhanced one) for the router arrives.
// - Hot plug events report each lane adapter's plug state as it changes. A
//   router has one event outstanding at a time: it goes again every
//   Notification Timeout until its HP_ACK; later events wait in order, and
//   the next goes at once when the outstanding one is acknowledged. A change
//   held back is told, and so is its undoing; a change undone before it fell
//   due (a link still training) is not, nor are the flaps of an adapter after
//   its first held change and its undoing.
// A router whose topology ID is not valid holds its own until it is (it has
// no route to send them by); a router that powers off takes its own with it.

#include <cstdint>
#include <list>
#include <optional>
#include <vector>

#include "benchsim/FaultSwitch.h"
#include "benchsim/fabric/ControlPacketCodec.h"
#include "benchsim/hostif/RingPeer.h"
#include "groundwork/Clock.h"

namespace fabric {

class Router;

extern const FaultSwitch kHotPlugNotResent;
extern const FaultSwitch kHotPlugResentAfterAck;
extern const FaultSwitch kHotPlugNotHeld;
extern const FaultSwitch kHotPlugSentWhileWaiting;
extern const FaultSwitch kHotPlugHeldEventDropped;
extern const FaultSwitch kHotPlugSentUnenumerated;
extern const FaultSwitch kNotificationNotResent;

// Whether a router raising this notification unasked sends it until it is acknowledged.
bool ResentUntilAcknowledged(EventCode code);

class NotificationQueue
{
public:
    // The bench's faults, asked when events fall due.
    explicit NotificationQueue(const FaultSet& faults) : m_Faults(faults) {}

    void notify(const Router& from, const NotificationFields& fields, Clock::time_point when);
    // Lane adapter `adapter` of `from` is plugged (or not) from `when`; nothing
    // is queued when that is what the router reports already.
    void hotPlug(const Router& from, std::uint8_t adapter, bool plugged, Clock::time_point when);
    // An answer that leaves at `when`.
    void answer(std::vector<std::uint8_t> bytes, Pdf pdf, Clock::time_point when);

    struct Sent {
        hostif::TransportPacket packet;
        const Router* from = nullptr; // null for an answer
        Clock::time_point at{};
        bool resend = false;
    };
    // Everything due by `now`, in the order it went. An event resent while
    // nobody looked goes again at its own times, up to a bound a look.
    std::vector<Sent> due(Clock::time_point now);
    // HP_ACK for a router's adapter: ends the matching outstanding event.
    bool acknowledge(const Router& from, std::uint8_t adapter, bool unplug, Clock::time_point now);
    // A Notification Acknowledgement for a router: its errors go no more.
    void acknowledgeNotifications(const Router& from);
    void forget(const Router& router);
    // Hot plug events of a router not yet acknowledged, held ones included.
    std::size_t unacknowledged(const Router& router) const;

private:
    enum class Kind : std::uint8_t { Answer, Notification, Error, HotPlug };
    struct Entry {
        Kind kind = Kind::Answer;
        const Router* from = nullptr; // null for an answer
        Clock::time_point due{};
        bool sent = false;
        // Its router sent a later event in its place (router.hot_plug.not_held).
        bool replaced = false;
        // Acknowledged, and still resent until then (router.hot_plug.resent_after_ack).
        std::optional<Clock::time_point> acknowledgedUntil;
        Pdf pdf = Pdf::Notification;
        NotificationFields fields;
        std::uint8_t adapter = 0;
        bool unplug = false;
        std::vector<std::uint8_t> bytes; // an answer's
    };
    bool fault(const FaultSwitch& fault) const { return m_Faults.isOn(fault); }
    bool mayGo(const Entry& entry, Clock::time_point now) const;
    // Whether a hot plug event is its router's turn: none of its events waits
    // for an HP_ACK and none of its others fell due before it.
    bool outstanding(const Entry& entry) const;
    // The last event of a router's adapter before `before`: what it reports (or will) of its state.
    std::list<Entry>::iterator lastReport(const Router& from, std::uint8_t adapter, std::list<Entry>::iterator before);
    // The router's other events already sent go no more.
    void replaceOthers(const Entry& latest);
    // Sends an entry that fell due: what it leaves behind in the queue, if anything.
    bool afterSending(Entry& entry, Clock::time_point sent);

    // Sends of one event in one look, at most: its first send and a resend,
    // or one resend once the host has seen it. With the bench clock scaled a
    // host looks seldom; every resend it missed would fill its receive ring
    // and push out the answers it waits for.
    static constexpr unsigned kMostFirstSends = 2;
    static constexpr unsigned kMostResends = 1;
    static constexpr std::chrono::seconds kResentAfterAck{2};

    const FaultSet& m_Faults;
    std::list<Entry> m_Entries;
    Clock::time_point m_LastLook{};
};

} // namespace fabric
