/*
 * Keeps a bounded, numbered trace of what happens on a bench. The recording methods each fill in a
 * BenchEvent and hand it to append(), which numbers and stores it under the mutex. Readers get
 * copies through select(), so what they hold stays intact when the log later drops or clears
 * events. Sequence numbers grow by one per event and are never reused, which lets a mark() taken
 * earlier serve as a starting point.
 */
#include "benchsim/EventLog.h"

#include <algorithm>
#include <array>

// A capacity of 0 becomes 1, so append() never pops from an empty deque.
EventLog::EventLog(std::size_t capacity) : m_Capacity(capacity > 0 ? capacity : 1) {}

void EventLog::append(BenchEvent&& event, bool stamped)
{
    // The time is read before the lock is taken, so with several threads the order of sequence
    // numbers can differ slightly from the order of times.
    if (!stamped)
        event.when = Clock::now();
    std::lock_guard lock(m_Mutex);
    event.sequence = m_NextSequence++;
    // With a capacity of 3 and events 0 to 2 kept, the next event pushes out 0, is stored as 3 and
    // raises the dropped count to 1.
    if (m_Events.size() == m_Capacity) {
        m_Events.pop_front();
        ++m_Dropped;
    }
    m_Events.push_back(std::move(event));
}

namespace {

BenchEvent Event(BenchEventKind kind, const char* source, std::uint64_t address = 0, std::uint64_t value = 0,
                 std::string_view text = {})
{
    BenchEvent event;
    event.kind = kind;
    event.source = source;
    event.address = address;
    event.value = value;
    event.text = text;
    return event;
}

} // namespace

void EventLog::registerWrite(const char* source, std::uint64_t offset, std::uint32_t value, std::uint32_t mask)
{
    BenchEvent event = Event(BenchEventKind::RegisterWrite, source, offset, value);
    event.mask = mask;
    append(std::move(event));
}

void EventLog::packet(const char* source, PacketDirection direction, std::uint64_t port,
                      std::span<const std::uint8_t> bytes, std::string text,
                      std::optional<Clock::time_point> when)
{
    BenchEvent event = Event(BenchEventKind::Packet, source, port);
    event.text = std::move(text);
    event.direction = direction;
    event.bytes.assign(bytes.begin(), bytes.end());
    // Without a given time this is only a placeholder: append() gets false for stamped and
    // overwrites it with the current time.
    event.when = when.value_or(Clock::time_point{});
    append(std::move(event), when.has_value());
}

void EventLog::plug(const char* source, std::uint64_t port, bool plugged, std::string_view text, std::uint64_t link)
{
    BenchEvent event = Event(BenchEventKind::Plug, source, port, plugged ? 1 : 0, text);
    event.link = link;
    append(std::move(event));
}

void EventLog::reset(const char* source, std::uint64_t address, bool started, std::string_view text)
{
    append(Event(BenchEventKind::Reset, source, address, started ? 1 : 0, text));
}

void EventLog::refused(const char* source, std::string_view why)
{
    append(Event(BenchEventKind::Refused, source, 0, 0, why));
}

void EventLog::note(const char* source, std::string_view text)
{
    append(Event(BenchEventKind::Note, source, 0, 0, text));
}

void EventLog::prompt(const char* source, bool answered, std::string_view text)
{
    append(Event(BenchEventKind::Prompt, source, 0, answered ? 1 : 0, text));
}

void EventLog::crossing(const char* source, Clock::time_point when, PacketDirection direction, std::uint64_t link,
                        LinkRecordType type, std::span<const std::uint8_t> bytes, std::string text,
                        std::optional<std::uint64_t> address, std::uint64_t value)
{
    // The address is optional so that an explicit 0 is kept and only a missing one falls back to
    // the link. The text is moved in afterwards, which saves the copy Event() would make.
    BenchEvent event = Event(BenchEventKind::Packet, source, address.value_or(link), value);
    event.text = std::move(text);
    event.when = when;
    event.direction = direction;
    event.link = link;
    event.type = type;
    event.bytes.assign(bytes.begin(), bytes.end());
    append(std::move(event), true);
}

void EventLog::signal(const char* source, Clock::time_point when, std::uint64_t link, PacketDirection end,
                      std::uint64_t port, bool high, std::string_view text)
{
    BenchEvent event = Event(BenchEventKind::Signal, source, port, high ? 1 : 0, text);
    event.when = when;
    event.direction = end;
    event.link = link;
    append(std::move(event), true);
}

std::uint64_t EventLog::mark() const
{
    std::lock_guard lock(m_Mutex);
    return m_NextSequence;
}

std::vector<BenchEvent> EventLog::events(std::uint64_t fromSequence) const
{
    return select([](const BenchEvent&) { return true; }, fromSequence);
}

std::vector<BenchEvent> EventLog::select(const std::function<bool(const BenchEvent&)>& pick,
                                         std::uint64_t fromSequence) const
{
    // The lock is held while pick runs, so pick must not call back into this log: the mutex is not
    // recursive.
    std::lock_guard lock(m_Mutex);
    std::vector<BenchEvent> picked;
    // Sequences run without gaps: the first wanted event is found by its distance from the oldest kept.
    const std::uint64_t oldest = m_Events.empty() ? 0 : m_Events.front().sequence;
    // With events 5 to 9 kept, a start of 7 skips two. A start of 20 is capped at the five kept
    // and yields nothing, and a start of 2, already dropped, skips none and begins at 5.
    const std::uint64_t skipped = fromSequence > oldest ? std::min<std::uint64_t>(fromSequence - oldest, m_Events.size()) : 0;
    picked.reserve(m_Events.size() - skipped);
    for (auto event = m_Events.begin() + static_cast<std::ptrdiff_t>(skipped); event != m_Events.end(); ++event)
        if (pick(*event))
            picked.push_back(*event);
    return picked;
}

std::size_t EventLog::size() const
{
    std::lock_guard lock(m_Mutex);
    return m_Events.size();
}

std::uint64_t EventLog::dropped() const
{
    std::lock_guard lock(m_Mutex);
    return m_Dropped;
}

void EventLog::clear()
{
    std::lock_guard lock(m_Mutex);
    // The next sequence number and the dropped count stay as they are, so marks taken before the
    // clear remain usable. Cleared events do not count as dropped.
    m_Events.clear();
}

const char* EventKindName(BenchEventKind kind)
{
    // Indexed by the enum's value, so the names must follow the order of BenchEventKind; Signal,
    // for one, is entry 7.
    static constexpr std::array<const char*, 8> kNames{"register write", "packet", "plug",   "reset",
                                                       "refused",        "note",   "prompt", "signal"};
    const auto index = static_cast<std::size_t>(kind);
    return index < kNames.size() ? kNames[index] : "unknown";
}
