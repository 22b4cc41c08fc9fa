#pragma once
// Credit flow on the paths with flow control (Path Credits of a path entry,
// IFC/EFC for the path's own buffers, ISE/ESE for the shared buffers). An
// ingress adapter with flow control grants its link partner the entry's
// credits when the entry is enabled and again after each packet it takes in;
// an egress adapter with flow control follows each packet it sends with a
// credit sync counting the credits it consumed. Grants, syncs and the
// tunnelled packets travel on the links and go into the trace as records, each
// on its link at the time it crosses; a tunnelled packet's record names the
// adapter it came into its sender by (where the sender turned it round, the
// adapter it leaves by).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "benchsim/EventLog.h"
#include "benchsim/fabric/Path.h"
#include "groundwork/Clock.h"

class FaultSwitch;

namespace fabric {

class Adapter;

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

std::vector<std::uint8_t> EncodeCreditRecord(const CreditRecord& record);
// The address of a record's packet event: the sending adapter's router route and number.
std::uint64_t CreditSender(const Adapter& adapter);
// The record of a packet event (its text starts with the record's kind), or nothing for any other event.
std::optional<CreditRecord> DecodeCreditRecord(const BenchEvent& event);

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

} // namespace fabric
