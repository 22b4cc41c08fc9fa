#pragma once
// Credit flow on the paths with flow control (Path Credits of a path entry,
// IFC/EFC for the path's own buffers, ISE/ESE for the shared buffers). An
// ingress adapter with flow control grants its link partner the running Flow
// Control Credits (the entry's Path Credits Allocated when flow control
// started on it, or the adapter's Link Credits Allocated for the shared
// buffers, plus one for each packet freed since, modulo 256) when the entry is
// enabled, after each packet it takes in and at least every tCredits; an
// egress adapter with flow control follows each packet it sends with a credit
// sync counting the credits it consumed, and syncs at least every tSync.
// Grants, syncs and the tunnelled packets travel on the links and go into the
// trace as records, each on its link at the time it crosses (the periodic ones
// only while an analyzer records, one event for each run of them); a tunnelled
// packet's record names the adapter it came into its sender by (where the
// sender turned it round, the adapter it leaves by). The routers' own egress
// adapters never send beyond the credits granted; the exerciser does, and an
// ingress adapter meets such a packet as a flow control error.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "benchsim/EventLog.h"
#include "benchsim/fabric/Path.h"
#include "groundwork/Clock.h"

class FaultSwitch;

namespace fabric {

class Adapter;
class Fabric;

extern const FaultSwitch kCreditsMisreported;

enum class CreditRecordKind : std::uint8_t {
    Grant = 1,
    Sync = 2,
    Tunneled = 3,
};

// One record on a link. Bytes: kind, HopID (2, little-endian), credits (2), shared flag.
struct CreditRecord {
    CreditRecordKind kind = CreditRecordKind::Tunneled;
    std::uint16_t hopId = 0;
    std::uint16_t credits = 0;
    bool shared = false;
};

// Records alike, `count` of them one every `interval` from their event's time (one record: count 1).
// Bytes: the record's, then count (4) and interval in nanoseconds (4), little-endian.
struct CreditRun {
    CreditRecord record;
    std::uint32_t count = 1;
    Clock::duration interval{};
};

// How the trace text of the credit records the exerciser sends down with ECC errors starts (their
// count and kind follow: "10 credit grant records with single-bit ECC errors").
inline constexpr std::string_view kEccErrorsDownPrefix = "ECC-damaged records from the exerciser: ";

// Credit records sent with ECC errors, as a capture shows them: `count` of `kind` (Grant or Sync),
// their errors single-bit (which the receiver corrects) or uncorrectable. Bytes: kDamagedRecordsMark,
// kind, single flag, count (4, little-endian).
struct DamagedCreditRecords {
    CreditRecordKind kind = CreditRecordKind::Grant;
    bool single = false;
    std::uint32_t count = 0;
};
inline constexpr std::uint8_t kDamagedRecordsMark = 0xEC;
std::vector<std::uint8_t> EncodeDamagedCreditRecords(const DamagedCreditRecords& records);
// The damaged records of a credit record event; nothing for any other event.
std::optional<DamagedCreditRecords> DecodeDamagedCreditRecords(const BenchEvent& event);

std::vector<std::uint8_t> EncodeCreditRecord(const CreditRecord& record);
std::vector<std::uint8_t> EncodeCreditRun(const CreditRun& run);
// The address of a record's packet event: the sending adapter's router route and number.
std::uint64_t CreditSender(const Adapter& adapter);
// The record of a packet event (its text starts with the record's kind), or nothing for any other event.
std::optional<CreditRecord> DecodeCreditRecord(const BenchEvent& event);
// The records of a packet event, a single one or a run; nothing for any other event.
std::optional<CreditRun> DecodeCreditRun(const BenchEvent& event);

// What the routers' flow control keeps between packets: the running counts of each ingress entry
// with flow control and of each adapter's shared buffers, and when their periodic records last went.
struct CreditBook {
    struct Entry {
        std::uint16_t pathBase = 0;
        std::uint32_t pathFreed = 0;
        Clock::time_point lastGrant{};
        Clock::time_point lastSharedGrant{};
        Clock::time_point lastSync{};
        Clock::time_point lastSharedSync{};
        // A packet came in on the entry since its flow control started.
        bool takenIn = false;
        // The entry before software tore it down, where its egress adapter's syncs outlive it (a fault).
        std::optional<PathEntry> tornDown;
    };
    // What an egress adapter keeps of a path it syncs: whether a packet left on it since its flow
    // control started, and (while an analyzer records) when it synced packets since its periodic syncs.
    struct Egress {
        bool sent = false;
        std::vector<Clock::time_point> synced;
    };
    struct Pool {
        std::uint16_t base = 0;
        std::uint32_t freed = 0;
    };
    // While an analyzer records, the periodic records go; each interval starts afresh then.
    void setRecording(bool on, Clock::time_point now);

    bool recording = false;
    // By the ingress adapter's CreditSender and the input HopID.
    std::map<std::pair<std::uint64_t, std::uint32_t>, Entry> entries;
    // The shared buffers of an ingress adapter, by its CreditSender.
    std::map<std::uint64_t, Pool> pools;
    // By the egress adapter's CreditSender and the output HopID.
    std::map<std::pair<std::uint64_t, std::uint32_t>, Egress> egress;
    // When each sending adapter's last record crossed its link (it may lie ahead of the clock).
    std::map<std::uint64_t, Clock::time_point> lastSent;
};

// After a write to the adapter's path space: the entries from `firstHop` as
// they were before it. Runs under the fabric's lock.
void PathEntriesWritten(const Adapter& adapter, std::uint32_t firstHop, std::span<const PathEntry> before,
                        Clock::time_point now);
// A packet of a path leaves `out` with `hopId` at `when`; it came in on `in`, whose entry
// `ingress` sent it there.
void PacketSent(const Adapter& out, std::uint32_t hopId, const Adapter& in, const PathEntry& ingress,
                Clock::time_point when);
// The link partner took the packet in on `hopId` with its entry `entry` at `when`.
void PacketTakenIn(const Adapter& in, std::uint32_t hopId, const PathEntry& entry, Clock::time_point when);
// Whether `out` holds back a packet that its ingress entry `ingress` sends it for want of credits from
// its link partner, which the routers' own egress adapters never lack (but for a fault).
bool HeldForCredits(const Adapter& out, const PathEntry& ingress);
// How many of the tunnelled packets its link partner sends at once on `hopId` the entry's credits
// cover at `in`: its Path Credits (Link Credits for the shared buffers), every earlier packet having
// moved on; nothing where the entry grants no credits, so that any number is taken in.
std::optional<std::uint32_t> CreditsForBurst(const Adapter& in, std::uint32_t hopId, Clock::time_point now);
// When `from` can next send on its link: `now`, or just after the record it sent last, which its
// forwarding time may have put ahead of the clock (a link carries one packet after another).
Clock::time_point NextSendingTime(const Adapter& from, Clock::time_point now);
// The exerciser's tunnelled packet leaves `from` on `hopId` across its link at `when`.
void ExerciserPacketSent(const Adapter& from, std::uint32_t hopId, Clock::time_point when);
// While an analyzer records: the grants and syncs that fell due by `now` on the paths with flow
// control. Runs under the fabric's lock.
void SendPeriodicCredits(Fabric& fabric, Clock::time_point now);

} // namespace fabric
