/*
 * Keeps one list of packets waiting to go and turns it into timed sends whenever due is called.
 * notify, hotPlug and answer only change the list; due then walks it, asks mayGo about each entry,
 * encodes the packet and lets afterSending decide whether the entry stays for a resend.
 * acknowledge, acknowledgeNotifications and forget take entries out again. They share m_Entries,
 * whose order settles ties between hot plug events, while m_LastLook holds the time of the latest
 * look. Fault switches are read when a decision is made, so they also affect entries already
 * queued.
 */
#include "benchsim/fabric/NotificationQueue.h"

#include <algorithm>

#include "benchsim/fabric/Router.h"

namespace fabric {

const FaultSwitch kHotPlugNotResent{
    "router.hot_plug.not_resent",
    "Routers send each hot plug event once and never again while it waits for its HP_ACK, so TD 6.006 does not see "
    "its unacknowledged event again (6.8.1)."};
const FaultSwitch kHotPlugResentAfterAck{
    "router.hot_plug.resent_after_ack",
    "Routers go on resending a hot plug event for 2 s after its HP_ACK (the next event goes all the same), so "
    "TD 6.006 sees an acknowledged event again (6.8.1)."};
const FaultSwitch kHotPlugNotHeld{
    "router.hot_plug.not_held",
    "Routers send every hot plug event when it happens, while an earlier one still waits for its HP_ACK, and the "
    "later one takes the earlier one's place, so TD 6.006 never receives the event of the lane it first saw again "
    "(6.8.1)."};
const FaultSwitch kHotPlugSentWhileWaiting{
    "router.hot_plug.sent_while_waiting",
    "Routers send every hot plug event when it happens, while an earlier one still waits for its HP_ACK, and go on "
    "resending the earlier one as well, so TD 6.006 receives the second device's event while the first device's "
    "waits (6.8.2, 6.8.3)."};
const FaultSwitch kHotPlugHeldEventDropped{
    "router.hot_plug.held_event_dropped",
    "A router drops the hot plug event it held back while an earlier one waited for its HP_ACK, so TD 6.006 never "
    "receives the second device's events (6.8.7)."};
const FaultSwitch kHotPlugSentUnenumerated{
    "router.hot_plug.sent_unenumerated",
    "Routers send hot plug events while their topology ID is not valid, so TD 6.007 sees events of the "
    "uninitialized router under test (6.8.1.2.1)."};
const FaultSwitch kNotificationNotResent{
    "router.notification.not_resent",
    "Routers send an error they raise unasked (ERR_LINK, ERR_HEC) once, however long it waits for its Notification "
    "Acknowledgement, so TD 6.005 counts a single notification (6.6.1)."};

namespace {

Clock::time_point ResendTime(const Router& router, Clock::time_point now)
{
    const std::uint32_t timeout = router.notificationTimeoutMs();
    // A timeout of 0 counts as 1 ms, so that a resend falls later than the send before it.
    return now + std::chrono::milliseconds(timeout == 0 ? 1 : timeout);
}

} // namespace

bool ResentUntilAcknowledged(EventCode code)
{
    return code == EventCode::ERR_LINK || code == EventCode::ERR_HEC || code == EventCode::ERR_PLUG;
}

void NotificationQueue::notify(const Router& from, const NotificationFields& fields, Clock::time_point when)
{
    Entry entry;
    entry.kind = ResentUntilAcknowledged(static_cast<EventCode>(fields.eventCode)) ? Kind::Error : Kind::Notification;
    entry.from = &from;
    entry.due = when;
    entry.fields = fields;
    m_Entries.push_back(std::move(entry));
}

std::list<NotificationQueue::Entry>::iterator NotificationQueue::lastReport(const Router& from, std::uint8_t adapter,
                                                                          std::list<Entry>::iterator before)
{
    for (auto it = before; it != m_Entries.begin();) {
        --it;
        if (it->kind == Kind::HotPlug && it->from == &from && it->adapter == adapter)
            return it;
    }
    return m_Entries.end();
}

void NotificationQueue::hotPlug(const Router& from, std::uint8_t adapter, bool plugged, Clock::time_point when)
{
    const Adapter* lane = from.adapter(adapter);
    // afterSending looks the adapter up again and uses it unchecked, so an adapter the router
    // lacks must not get an entry.
    if (!lane)
        return;
    const auto last = lastReport(from, adapter, m_Entries.end());
    // The newest queued event outranks plugged(), which afterSending changes only at the first
    // send. With an unplug queued but unsent, plugged() is still true while the state to compare
    // with is already false.
    const bool reported = last != m_Entries.end() ? !last->unplug : lane->plugged();
    if (reported == plugged) {
        // The same change again: it happens when it last happened.
        if (last != m_Entries.end() && !last->sent)
            last->due = when;
        return;
    }
    // A change that fell due while an earlier event waited is told in its turn,
    // and so is its undoing. What cancels out before it is told goes: a change
    // undone before it fell due (a link still training), and an undoing undone
    // again while the change it undid is not yet acknowledged (an adapter that
    // keeps flapping tells that change, then its last state).
    if (last != m_Entries.end() && !last->sent) {
        const auto undone = lastReport(from, adapter, last);
        // Example: a plug waits for its HP_ACK, an unplug is held behind it, and the adapter is
        // plugged again. The unplug is erased and nothing is added, since the plug still in the
        // queue states the final state. Had that plug been acknowledged and erased, an unplug
        // already due would stay and the new plug would be queued after it.
        if (last->due > when || (undone != m_Entries.end() && !undone->acknowledgedUntil)) {
            m_Entries.erase(last);
            return;
        }
    }
    Entry entry;
    entry.kind = Kind::HotPlug;
    entry.from = &from;
    entry.due = when;
    entry.pdf = Pdf::HotPlugEvent;
    entry.adapter = adapter;
    entry.unplug = !plugged;
    m_Entries.push_back(std::move(entry));
}

void NotificationQueue::answer(std::vector<std::uint8_t> bytes, Pdf pdf, Clock::time_point when)
{
    Entry entry;
    entry.due = when;
    entry.pdf = pdf;
    entry.bytes = std::move(bytes);
    m_Entries.push_back(std::move(entry));
}

bool NotificationQueue::outstanding(const Entry& entry) const
{
    if (fault(kHotPlugNotHeld) || fault(kHotPlugSentWhileWaiting))
        return true;
    // A resend moves due past that of the events held behind it, so the comparison below would
    // stop an event that already has the turn.
    if (entry.sent)
        return true;
    bool before = true; // `other` comes before `entry` in the queue
    for (const Entry& other : m_Entries) {
        if (&other == &entry) {
            before = false;
            continue;
        }
        if (other.kind != Kind::HotPlug || other.from != entry.from || other.acknowledgedUntil)
            continue;
        // Events can be queued out of due order: with one due at 200 queued before one due at 100,
        // a look at 300 passes over the first and sends the second.
        if (other.sent || other.due < entry.due || (before && other.due == entry.due))
            return false;
    }
    return true;
}

bool NotificationQueue::mayGo(const Entry& entry, Clock::time_point now) const
{
    if (entry.due > now)
        return false;
    if (!entry.from)
        return true;
    const bool hotPlug = entry.kind == Kind::HotPlug;
    if (!entry.from->topologyIdValid() && !(hotPlug && fault(kHotPlugSentUnenumerated)))
        return false;
    return entry.kind != Kind::HotPlug || outstanding(entry);
}

// True when the entry stays: hot plug events until their HP_ACK, errors until
// their Notification Acknowledgement, each resent after its router's timeout.
bool NotificationQueue::afterSending(Entry& entry, Clock::time_point sent)
{
    switch (entry.kind) {
    case Kind::HotPlug:
        // The lane's plug state follows the event's first send, so a held change leaves it as it
        // was. Under kHotPlugSentWhileWaiting, an older event's resend would otherwise put back a
        // state that a later event has changed.
        if (!entry.sent)
            entry.from->adapter(entry.adapter)->setPlugged(!entry.unplug);
        entry.sent = true;
        // time_point::max() is not reached, so the event is not resent, yet its entry stays and
        // goes on holding later events until its HP_ACK.
        entry.due = fault(kHotPlugNotResent) ? Clock::time_point::max() : ResendTime(*entry.from, sent);
        // After an HP_ACK at 5.0 s, acknowledgedUntil is 7.0 s: with a 400 ms timeout, a resend at
        // 6.9 s puts the next at 7.3 s, and the entry leaves.
        return !entry.acknowledgedUntil || entry.due < *entry.acknowledgedUntil;
    case Kind::Error:
        entry.sent = true;
        entry.due = ResendTime(*entry.from, sent);
        return !fault(kNotificationNotResent);
    default:
        return false;
    }
}

std::vector<NotificationQueue::Sent> NotificationQueue::due(Clock::time_point now)
{
    // An event first goes when it falls due, or when it is let go (the
    // previous look found it held); each resend a timeout after the send
    // before it, however long nobody looked.
    std::vector<Sent> sends;
    for (auto it = m_Entries.begin(); it != m_Entries.end();) {
        Entry& entry = *it;
        if (entry.replaced) {
            ++it;
            continue;
        }
        bool stays = true;
        // Chosen before the loop, as entry.sent changes inside it. With a 100 ms timeout and the
        // previous look at 0, an event due at 0 and looked at again at 1000 goes at 0 and 100; its
        // next resend is then set to 1100.
        const unsigned most = entry.sent ? kMostResends : kMostFirstSends;
        for (unsigned count = 0; stays && count < most && mayGo(entry, now); ++count) {
            Sent sent;
            sent.from = entry.from;
            // An event due at 100 but found held by the look at 250 goes with time 250 once it is
            // free, not with a time before that look.
            sent.at = entry.sent ? entry.due : std::max(entry.due, m_LastLook);
            sent.resend = entry.sent;
            sent.packet.pdf = static_cast<std::uint8_t>(entry.pdf);
            if (!entry.from)
                sent.packet.bytes = entry.bytes;
            else if (entry.pdf == Pdf::HotPlugEvent)
                sent.packet.bytes = EncodeHotPlugEvent(entry.from->route(), entry.adapter, entry.unplug);
            else {
                // The Sequence bit of the first send goes with every resend.
                if (!entry.sent)
                    entry.fields.sq = entry.from->notificationSequence();
                sent.packet.bytes = EncodeNotification(entry.from->route(), true, entry.fields);
            }
            const Clock::time_point at = sent.at;
            const bool first = !entry.sent;
            sends.push_back(std::move(sent));
            stays = afterSending(entry, at);
            if (first && entry.kind == Kind::HotPlug && fault(kHotPlugNotHeld))
                replaceOthers(entry);
        }
        // Past the bound the resends a host that looks so seldom missed are lost.
        if (stays && entry.sent && entry.due <= now)
            entry.due = ResendTime(*entry.from, now);
        it = stays ? std::next(it) : m_Entries.erase(it);
    }
    m_Entries.remove_if([](const Entry& entry) { return entry.replaced; });
    m_LastLook = std::max(m_LastLook, now);
    // The walk yields sends entry by entry, such as 0 and 100 for one and 50 for the next. Sorting
    // gives 0, 50, 100, and equal times keep queue order.
    std::stable_sort(sends.begin(), sends.end(), [](const Sent& a, const Sent& b) { return a.at < b.at; });
    return sends;
}

void NotificationQueue::replaceOthers(const Entry& latest)
{
    // Marks instead of erasing: due skips marked entries for the rest of its walk and erases them
    // at its end. Events not sent yet are left to go in their turn.
    for (Entry& other : m_Entries)
        if (&other != &latest && other.kind == Kind::HotPlug && other.sent && other.from == latest.from)
            other.replaced = true;
}

bool NotificationQueue::acknowledge(const Router& from, std::uint8_t adapter, bool unplug, Clock::time_point now)
{
    // An event still held does not match, so an HP_ACK that comes before its first send returns
    // false and leaves it queued.
    const auto it = std::find_if(m_Entries.begin(), m_Entries.end(), [&](const Entry& entry) {
        return entry.kind == Kind::HotPlug && entry.sent && entry.from == &from && entry.adapter == adapter &&
               entry.unplug == unplug;
    });
    if (it == m_Entries.end())
        return false;
    if (fault(kHotPlugResentAfterAck)) {
        if (!it->acknowledgedUntil)
            it->acknowledgedUntil = now + kResentAfterAck;
        return true;
    }
    m_Entries.erase(it);
    if (fault(kHotPlugHeldEventDropped)) {
        const auto held = std::find_if(m_Entries.begin(), m_Entries.end(), [&](const Entry& entry) {
            return entry.kind == Kind::HotPlug && !entry.sent && entry.from == &from && entry.due <= now;
        });
        if (held != m_Entries.end())
            m_Entries.erase(held);
    }
    return true;
}

void NotificationQueue::acknowledgeNotifications(const Router& from)
{
    // An error not yet sent stays, and still goes when it falls due.
    m_Entries.remove_if([&](const Entry& entry) { return entry.kind == Kind::Error && entry.sent && entry.from == &from; });
}

void NotificationQueue::forget(const Router& router)
{
    // Entries hold plain pointers that due dereferences, so a router has to be forgotten before it
    // is destroyed. Answers have a null from and stay.
    m_Entries.remove_if([&](const Entry& entry) { return entry.from == &router; });
}

std::size_t NotificationQueue::unacknowledged(const Router& router) const
{
    return static_cast<std::size_t>(std::count_if(m_Entries.begin(), m_Entries.end(), [&](const Entry& entry) {
        return entry.from == &router && entry.kind == Kind::HotPlug && !entry.acknowledgedUntil;
    }));
}

} // namespace fabric
