#include "benchsim/fabric/NotificationQueue.h"

#include <algorithm>

#include "benchsim/fabric/Router.h"

namespace fabric {

const FaultSwitch kHotPlugNotResent{
    "router.hot_plug.not_resent",
    "Routers send each hot plug event once and never again while it waits for its HP_ACK, so a verification script "
    "that checks the resending fails."};

void NotificationQueue::notify(const Router& from, const NotificationFields& fields, Clock::time_point when)
{
    Entry entry;
    entry.from = &from;
    entry.due = when;
    entry.fields = fields;
    m_Entries.push_back(std::move(entry));
}

void NotificationQueue::hotPlug(const Router& from, std::uint8_t adapter, bool unplug, Clock::time_point when)
{
    // The same event again is the one still waiting for its acknowledgement.
    m_Entries.remove_if([&](const Entry& entry) {
        return entry.from == &from && entry.pdf == Pdf::HotPlugEvent && entry.adapter == adapter &&
               entry.unplug == unplug;
    });
    Entry entry;
    entry.from = &from;
    entry.due = when;
    entry.pdf = Pdf::HotPlugEvent;
    entry.adapter = adapter;
    entry.unplug = unplug;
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

std::vector<hostif::TransportPacket> NotificationQueue::due(Clock::time_point now, bool resend)
{
    std::vector<const Entry*> ready;
    for (const Entry& entry : m_Entries)
        if (entry.due <= now && (!entry.from || entry.from->topologyIdValid()))
            ready.push_back(&entry);
    std::stable_sort(ready.begin(), ready.end(), [](const Entry* a, const Entry* b) { return a->due < b->due; });

    std::vector<hostif::TransportPacket> packets;
    for (const Entry* entry : ready) {
        hostif::TransportPacket packet;
        packet.pdf = static_cast<std::uint8_t>(entry->pdf);
        if (!entry->from)
            packet.bytes = entry->bytes;
        else if (entry->pdf == Pdf::HotPlugEvent)
            packet.bytes = EncodeHotPlugEvent(entry->from->route(), entry->adapter, entry->unplug);
        else
            packet.bytes = EncodeNotification(entry->from->route(), true, entry->fields);
        packets.push_back(std::move(packet));
    }
    // Sent notifications and answers leave the queue; hot plug events wait
    // for their acknowledgement and go again after their router's timeout.
    for (auto it = m_Entries.begin(); it != m_Entries.end();) {
        const bool sent = std::find(ready.begin(), ready.end(), &*it) != ready.end();
        if (!sent) {
            ++it;
        } else if (it->pdf == Pdf::HotPlugEvent) {
            const std::uint32_t timeout = it->from->notificationTimeoutMs();
            it->due = resend ? now + std::chrono::milliseconds(timeout == 0 ? 1 : timeout) : Clock::time_point::max();
            ++it;
        } else {
            it = m_Entries.erase(it);
        }
    }
    return packets;
}

bool NotificationQueue::acknowledge(const Router& from, std::uint8_t adapter, bool unplug)
{
    const auto it = std::find_if(m_Entries.begin(), m_Entries.end(), [&](const Entry& entry) {
        return entry.from == &from && entry.pdf == Pdf::HotPlugEvent && entry.adapter == adapter &&
               entry.unplug == unplug;
    });
    if (it == m_Entries.end())
        return false;
    m_Entries.erase(it);
    return true;
}

void NotificationQueue::forget(const Router& router)
{
    m_Entries.remove_if([&](const Entry& entry) { return entry.from == &router; });
}

std::size_t NotificationQueue::unacknowledged(const Router& router) const
{
    return static_cast<std::size_t>(std::count_if(m_Entries.begin(), m_Entries.end(), [&](const Entry& entry) {
        return entry.from == &router && entry.pdf == Pdf::HotPlugEvent;
    }));
}

} // namespace fabric
