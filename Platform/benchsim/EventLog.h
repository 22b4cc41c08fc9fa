#pragma once
// The bench's event log: every packet, plug event, register write and reset,
// time-stamped on the process clock. It is the analyzer's trace: scripts that
// check what happened on the link read it.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "groundwork/Clock.h"

enum class BenchEventKind : std::uint8_t {
    RegisterWrite, // address: register offset; value, mask: as written
    Packet,        // address: the port, ring or path it used; bytes: the packet
    Plug,          // address: the port; value: 1 plugged, 0 unplugged
    Reset,         // address: the register or port; value: 1 started, 0 completed
    Refused,       // text: why the model refused what it was asked
    Note,          // text: anything else worth a line in the trace
    Prompt,        // value: 0 raised, 1 answered; text: the prompt and its answer
    Signal,        // address: the port; value: the level a port drives on a line (1 high); text: the line
};

enum class PacketDirection : std::uint8_t {
    None,
    Downstream, // from the host towards a device
    Upstream,   // towards the host
};

struct BenchEvent {
    std::uint64_t sequence = 0;
    Clock::time_point when{};
    BenchEventKind kind = BenchEventKind::Note;
    // The model's name; valid while its bench lives.
    const char* source = "";
    PacketDirection direction = PacketDirection::None;
    std::uint64_t address = 0;
    std::uint64_t value = 0;
    std::uint32_t mask = 0;
    std::vector<std::uint8_t> bytes;
    std::string text;
    // The link it happened on: the route value of the link's device router; 0 for none.
    std::uint64_t link = 0;
};

class EventLog
{
public:
    // Beyond `capacity` events the oldest are dropped (and counted).
    explicit EventLog(std::size_t capacity = std::size_t(1) << 20);

    void registerWrite(const char* source, std::uint64_t offset, std::uint32_t value, std::uint32_t mask);
    // Stamped with the clock's reading now, or with `when`: the time its model took the packet in.
    void packet(const char* source, PacketDirection direction, std::uint64_t port, std::span<const std::uint8_t> bytes,
                std::string_view text = {}, std::optional<Clock::time_point> when = std::nullopt);
    void plug(const char* source, std::uint64_t port, bool plugged, std::string_view text = {},
              std::uint64_t link = 0);
    void reset(const char* source, std::uint64_t address, bool started, std::string_view text = {});
    void refused(const char* source, std::string_view why);
    void note(const char* source, std::string_view text);
    void prompt(const char* source, bool answered, std::string_view text);
    // A packet crossing a link at `when` (which may lie ahead: it is still on its way); its address
    // is the link's unless it names another (the sender's).
    void crossing(const char* source, Clock::time_point when, PacketDirection direction, std::uint64_t link,
                  std::span<const std::uint8_t> bytes, std::string_view text,
                  std::optional<std::uint64_t> address = std::nullopt);
    // The level a port drives on one of its link's lines from `when`.
    void signal(const char* source, Clock::time_point when, std::uint64_t link, std::uint64_t port, bool high,
                std::string_view text);

    // The sequence number the next event gets: events(since(mark)) are those after it.
    std::uint64_t mark() const;
    std::vector<BenchEvent> events(std::uint64_t fromSequence = 0) const;
    std::vector<BenchEvent> select(const std::function<bool(const BenchEvent&)>& pick,
                                   std::uint64_t fromSequence = 0) const;
    std::size_t size() const;
    std::uint64_t dropped() const;
    void clear();

private:
    // Stamped now unless it carries its own time.
    void append(BenchEvent&& event, bool stamped = false);

    mutable std::mutex m_Mutex;
    std::deque<BenchEvent> m_Events;
    std::size_t m_Capacity;
    std::uint64_t m_NextSequence = 0;
    std::uint64_t m_Dropped = 0;
};

const char* EventKindName(BenchEventKind kind);
