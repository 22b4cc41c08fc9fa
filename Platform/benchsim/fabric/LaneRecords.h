#pragma once
// What the lanes of a link do, as the event log (the analyzer's trace)
// records it: each training logs, per enabled lane and end, lane
// initialisation phases 1 to 5 as link records (1 the initial conditions, 2
// the Link Configuration exchange, 3 TxFFE, 4 TS1/TS2 with LBT 0 while a lane
// trains alone and 1 in the training that bonds the lanes, 5 CL0 entry), each
// at the time the end reached it; phase 4 as its steps (the end's TS1 ordered
// sets, its symbol lock after them, its TS2, its symbol lock after them), with
// what its ordered sets carry (reserved bits set, or not the TS ordered sets
// lane bonding asks for); phase 2 with whether the end's Link Configuration
// asks for RS-FEC at the training's speed; with the speed, RS-FEC, the
// sideband channel and the cable's re-timers; and a lane that leaves CL0 logs
// it (with why, which only its text and the bench know: a capture shows what
// the ends sent, not the register write behind it). The bytes are the bench's
// own record.
//
//   "Lane initialisation phase 4 (TS1/TS2, LBT 0, TS2) on lane 1 of Hub adapter 3:
//    Gen 3, RS-FEC off, TBT3 sideband, 2 cable re-timers"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct BenchEvent;

namespace fabric {

class Adapter;

// Why a lane left CL0: software's register write (reset, lane disable, new
// targets), its cable coming out, or the link itself (an error).
enum class LaneExitCause : std::uint8_t { Software = 1, Cable = 2, Link = 3 };

// Phase 4's steps in their order; None for the other phases.
enum class LaneStep : std::uint8_t { None = 0, Ts1 = 1, Ts1Lock2 = 2, Ts2 = 3, Ts2Lock2 = 4 };
inline constexpr LaneStep kLaneSteps[] = {LaneStep::Ts1, LaneStep::Ts1Lock2, LaneStep::Ts2, LaneStep::Ts2Lock2};

struct LaneRecord {
    enum class Kind : std::uint8_t { Phase = 1, LeftCl0 = 2 };

    Kind kind = Kind::Phase;
    std::uint8_t phase = 0; // 1 to 5
    LaneStep step = LaneStep::None; // phase 4
    bool reservedBits = false; // its TS1/TS2 ordered sets have reserved bits set
    bool badTs = false;        // not the TS ordered sets lane bonding asks for
    std::uint8_t lane = 0;  // 0 or 1
    bool upstreamEnd = false; // the end: the upstream-facing port (else the downstream-facing one)
    std::uint8_t generation = 0;
    bool rsFec = false;
    bool tbt3Sideband = false;
    bool lbt = false; // phase 4's TS1/TS2
    bool rsFecRequested = false; // phase 2: the end's Link Configuration asks for RS-FEC at this speed
    std::uint8_t cableRetimers = 0;
    LaneExitCause cause = LaneExitCause::Software; // LeftCl0

    std::vector<std::uint8_t> bytes() const;
    // Nothing for bytes that are no record.
    static std::optional<LaneRecord> From(std::span<const std::uint8_t> bytes);
    // `where`: "Hub adapter 3", the lane 0 adapter of the end.
    std::string describe(std::string_view where) const;
};

inline constexpr std::string_view kLaneEventPrefix = "Lane ";
inline constexpr std::uint8_t kLaneInitPhases = 5;
inline constexpr std::uint8_t kLaneInitTsPhase = 4;
inline constexpr std::uint8_t kLaneInitLinkConfigurationPhase = 2;
inline constexpr std::uint8_t kLaneInitTxFfePhase = 3;
// The analyzer's LINK_GEN code (1 Gen 2, 2 Gen 3, 4 Gen 4) as a generation; nothing for another code.
std::optional<unsigned> GenerationOfLinkGen(long long code);
// The record a packet event carries, when it is one.
std::optional<LaneRecord> LaneRecordOf(const BenchEvent& event);
// The address of a record's event: the end's lane 0 adapter, as its router's route and number.
std::uint64_t LaneRecordAddress(const Adapter& lane0);

} // namespace fabric
