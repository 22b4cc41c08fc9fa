#include "benchsim/EventLog.h"

#include <array>

EventLog::EventLog(std::size_t capacity) : m_Capacity(capacity > 0 ? capacity : 1) {}

void EventLog::append(BenchEvent&& event)
{
    event.when = Clock::now();
    std::lock_guard lock(m_Mutex);
    event.sequence = m_NextSequence++;
    if (m_Events.size() == m_Capacity) {
        m_Events.pop_front();
        ++m_Dropped;
    }
    m_Events.push_back(std::move(event));
}

void EventLog::registerWrite(const char* source, std::uint64_t offset, std::uint32_t value, std::uint32_t mask)
{
    BenchEvent event;
    event.kind = BenchEventKind::RegisterWrite;
    event.source = source;
    event.address = offset;
    event.value = value;
    event.mask = mask;
    append(std::move(event));
}

void EventLog::packet(const char* source, PacketDirection direction, std::uint64_t port,
                      std::span<const std::uint8_t> bytes, std::string_view text)
{
    BenchEvent event;
    event.kind = BenchEventKind::Packet;
    event.source = source;
    event.direction = direction;
    event.address = port;
    event.bytes.assign(bytes.begin(), bytes.end());
    event.text = text;
    append(std::move(event));
}

void EventLog::plug(const char* source, std::uint64_t port, bool plugged, std::string_view text)
{
    BenchEvent event;
    event.kind = BenchEventKind::Plug;
    event.source = source;
    event.address = port;
    event.value = plugged ? 1 : 0;
    event.text = text;
    append(std::move(event));
}

void EventLog::reset(const char* source, std::uint64_t address, bool started, std::string_view text)
{
    BenchEvent event;
    event.kind = BenchEventKind::Reset;
    event.source = source;
    event.address = address;
    event.value = started ? 1 : 0;
    event.text = text;
    append(std::move(event));
}

void EventLog::refused(const char* source, std::string_view why)
{
    BenchEvent event;
    event.kind = BenchEventKind::Refused;
    event.source = source;
    event.text = why;
    append(std::move(event));
}

void EventLog::note(const char* source, std::string_view text)
{
    BenchEvent event;
    event.kind = BenchEventKind::Note;
    event.source = source;
    event.text = text;
    append(std::move(event));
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
    std::lock_guard lock(m_Mutex);
    std::vector<BenchEvent> picked;
    for (const BenchEvent& event : m_Events)
        if (event.sequence >= fromSequence && pick(event))
            picked.push_back(event);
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
    m_Events.clear();
}

const char* EventKindName(BenchEventKind kind)
{
    static constexpr std::array<const char*, 6> kNames{"register write", "packet", "plug", "reset", "refused", "note"};
    const auto index = static_cast<std::size_t>(kind);
    return index < kNames.size() ? kNames[index] : "unknown";
}
