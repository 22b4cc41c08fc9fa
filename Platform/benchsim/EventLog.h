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
    Signal,        // address: the port; value: the level a port drives on a line (1 high); text: the line;
                   // direction: the end that drives it
};

// On a link it also tells the end that sent a record: Downstream from the link's downstream-facing
// port, Upstream from its upstream-facing one.
enum class PacketDirection : std::uint8_t {
    None,
    Downstream, // from the host towards a device
    Upstream,   // towards the host
};

// What a record on a link is, as a capture decodes it; its text only describes it.
enum class LinkRecordType : std::uint8_t {
    None,
    Control,        // a control packet; value: its PDF and header (ControlRecordValue)
    Credit,         // credit grants and syncs, tunnelled packets (CreditFlow.h)
    TimeSync,       // time sync runs (TimeSyncRecords.h)
    StatedTraffic,  // the link's own traffic the bench file states (StatedLinkTraffic.h)
    Lane,           // lane initialisation and lanes leaving CL0 (LaneRecords.h)
    LowPower,       // low-power entries, exits and their handshakes (ClxRecords.h)
    Sideband,       // sideband transactions (SidebandTransaction.h)
    BroadcastRt,    // Broadcast RT Transactions
    LtTransaction,  // LT transactions (LtTransaction.h)
    Dp,             // DP tunnel records (DpTraceRecords.h)
    Usb3,           // tunnelled USB 3.2 link packets (Usb3TunnelTrace.h)
    E2e,            // host interfaces' end-to-end flow control (E2eRecords.h)
    Pcie,           // tunnelled PCIe link packets (PcieTunnelRecords.h)
};
inline constexpr LinkRecordType kLastLinkRecordType = LinkRecordType::Pcie;

// The small fields sit together: a long run keeps a million of these.
struct BenchEvent {
    std::uint64_t sequence = 0;
    Clock::time_point when{};
    // The model's name; valid while its bench lives.
    const char* source = "";
    BenchEventKind kind = BenchEventKind::Note;
    PacketDirection direction = PacketDirection::None;
    // On a link: what the record is.
    LinkRecordType type = LinkRecordType::None;
    std::uint32_t mask = 0;
    std::uint64_t address = 0;
    std::uint64_t value = 0;
    // The link it happened on: the route value of the link's device router; 0 for none (the host's
    // own traffic, register accesses, prompts, notes: nothing an analyzer in a link records).
    std::uint64_t link = 0;
    std::vector<std::uint8_t> bytes;
    std::string text;
};

class EventLog
{
public:
    // Beyond `capacity` events the oldest are dropped (and counted).
    explicit EventLog(std::size_t capacity = std::size_t(1) << 20);

    void registerWrite(const char* source, std::uint64_t offset, std::uint32_t value, std::uint32_t mask);
    // Stamped with the clock's reading now, or with `when`: the time its model took the packet in. The
    // texts of packets and crossings are taken whole: most are built for the one event.
    void packet(const char* source, PacketDirection direction, std::uint64_t port, std::span<const std::uint8_t> bytes,
                std::string text = {}, std::optional<Clock::time_point> when = std::nullopt);
    void plug(const char* source, std::uint64_t port, bool plugged, std::string_view text = {},
              std::uint64_t link = 0);
    void reset(const char* source, std::uint64_t address, bool started, std::string_view text = {});
    void refused(const char* source, std::string_view why);
    void note(const char* source, std::string_view text);
    void prompt(const char* source, bool answered, std::string_view text);
    // A record of `type` crossing a link at `when` (which may lie ahead: it is still on its way); its
    // address is the link's unless it names another (the sender's).
    void crossing(const char* source, Clock::time_point when, PacketDirection direction, std::uint64_t link,
                  LinkRecordType type, std::span<const std::uint8_t> bytes, std::string text,
                  std::optional<std::uint64_t> address = std::nullopt, std::uint64_t value = 0);
    // The level a port drives on one of its link's lines from `when`; `end` is Upstream for the
    // link's upstream-facing port, Downstream for its downstream-facing one.
    void signal(const char* source, Clock::time_point when, std::uint64_t link, PacketDirection end, std::uint64_t port,
                bool high, std::string_view text);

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
