#include "benchsim/fabric/LaneRecords.h"

#include "benchsim/EventLog.h"
#include "benchsim/fabric/Adapter.h"
#include "benchsim/fabric/Router.h"

namespace fabric {

namespace {

// Record layout: kind, phase, lane, flags, generation, cable re-timers, cause, step.
constexpr std::size_t kLaneRecordBytes = 8;
constexpr std::uint8_t kLaneFlagUpstreamEnd = 1u << 0;
constexpr std::uint8_t kLaneFlagRsFec = 1u << 1;
constexpr std::uint8_t kLaneFlagTbt3Sideband = 1u << 2;
constexpr std::uint8_t kLaneFlagLbt = 1u << 3;
constexpr std::uint8_t kLaneFlagReservedBits = 1u << 4;
constexpr std::uint8_t kLaneFlagBadTs = 1u << 5;
constexpr std::uint8_t kLaneFlagRsFecRequested = 1u << 6;
constexpr std::uint8_t kLaneFlagsKnown = kLaneFlagUpstreamEnd | kLaneFlagRsFec | kLaneFlagTbt3Sideband | kLaneFlagLbt |
                                         kLaneFlagReservedBits | kLaneFlagBadTs | kLaneFlagRsFecRequested;
constexpr const char* kLaneStepNames[] = {"", "TS1", "symbol lock after TS1", "TS2", "symbol lock after TS2"};

constexpr const char* kLanePhaseNames[kLaneInitPhases] = {"initial conditions", "Link Configuration", "TxFFE",
                                                           "TS1/TS2", "CL0 entry"};

const char* CauseName(LaneExitCause cause)
{
    switch (cause) {
    case LaneExitCause::Software:
        return "software";
    case LaneExitCause::Cable:
        return "cable";
    case LaneExitCause::Link:
        return "link error";
    }
    return "?";
}

} // namespace

std::vector<std::uint8_t> LaneRecord::bytes() const
{
    return {static_cast<std::uint8_t>(kind),
            phase,
            lane,
            static_cast<std::uint8_t>((upstreamEnd ? kLaneFlagUpstreamEnd : 0) | (rsFec ? kLaneFlagRsFec : 0) |
                                      (tbt3Sideband ? kLaneFlagTbt3Sideband : 0) | (lbt ? kLaneFlagLbt : 0) |
                                      (reservedBits ? kLaneFlagReservedBits : 0) | (badTs ? kLaneFlagBadTs : 0) |
                                      (rsFecRequested ? kLaneFlagRsFecRequested : 0)),
            generation,
            cableRetimers,
            static_cast<std::uint8_t>(cause),
            static_cast<std::uint8_t>(step)};
}

std::optional<LaneRecord> LaneRecord::From(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() != kLaneRecordBytes || (bytes[3] & ~kLaneFlagsKnown) != 0 || bytes[2] > 1)
        return std::nullopt;
    LaneRecord record;
    // Steps only in phase 4, and there always.
    const bool stepped = bytes[7] != 0;
    if (bytes[7] > static_cast<std::uint8_t>(LaneStep::Ts2Lock2))
        return std::nullopt;
    if (bytes[0] == static_cast<std::uint8_t>(Kind::Phase)) {
        if (bytes[1] < 1 || bytes[1] > kLaneInitPhases || stepped != (bytes[1] == kLaneInitTsPhase) ||
            ((bytes[3] & kLaneFlagRsFecRequested) != 0 && bytes[1] != kLaneInitLinkConfigurationPhase))
            return std::nullopt;
        record.kind = Kind::Phase;
    } else if (bytes[0] == static_cast<std::uint8_t>(Kind::LeftCl0)) {
        if (stepped || (bytes[3] & kLaneFlagRsFecRequested) != 0 ||
            bytes[6] < static_cast<std::uint8_t>(LaneExitCause::Software) ||
            bytes[6] > static_cast<std::uint8_t>(LaneExitCause::Link))
            return std::nullopt;
        record.kind = Kind::LeftCl0;
        record.cause = static_cast<LaneExitCause>(bytes[6]);
    } else {
        return std::nullopt;
    }
    record.phase = bytes[1];
    record.lane = bytes[2];
    record.upstreamEnd = (bytes[3] & kLaneFlagUpstreamEnd) != 0;
    record.rsFec = (bytes[3] & kLaneFlagRsFec) != 0;
    record.tbt3Sideband = (bytes[3] & kLaneFlagTbt3Sideband) != 0;
    record.lbt = (bytes[3] & kLaneFlagLbt) != 0;
    record.reservedBits = (bytes[3] & kLaneFlagReservedBits) != 0;
    record.badTs = (bytes[3] & kLaneFlagBadTs) != 0;
    record.rsFecRequested = (bytes[3] & kLaneFlagRsFecRequested) != 0;
    record.step = static_cast<LaneStep>(bytes[7]);
    record.generation = bytes[4];
    record.cableRetimers = bytes[5];
    return record;
}

std::string LaneRecord::describe(std::string_view where) const
{
    const std::string lanePart = "lane " + std::to_string(lane) + " of " + std::string(where);
    if (kind == Kind::LeftCl0)
        return std::string(kLaneEventPrefix) + std::to_string(lane) + " of " + std::string(where) + " left CL0 (" +
               CauseName(cause) + ")";
    std::string text = std::string(kLaneEventPrefix) + "initialisation phase " + std::to_string(phase) + " (" +
                       kLanePhaseNames[phase - 1];
    if (phase == kLaneInitTsPhase)
        text += std::string(lbt ? ", LBT 1, " : ", LBT 0, ") + kLaneStepNames[static_cast<unsigned>(step)] +
                (reservedBits ? " with reserved bits set" : "") + (badTs ? ", not the TS ordered sets bonding asks for" : "");
    if (rsFecRequested)
        text += ", RS-FEC requested";
    text += ") on " + lanePart + ": Gen " + std::to_string(generation) + ", RS-FEC " + (rsFec ? "on" : "off") +
            (tbt3Sideband ? ", TBT3 sideband" : ", USB4 sideband");
    if (cableRetimers != 0)
        text += ", " + std::to_string(cableRetimers) + " cable re-timers";
    return text;
}

std::optional<LaneRecord> LaneRecordOf(const BenchEvent& event)
{
    if (event.kind != BenchEventKind::Packet || event.type != LinkRecordType::Lane)
        return std::nullopt;
    return LaneRecord::From(event.bytes);
}

std::uint64_t LaneRecordAddress(const Adapter& lane0)
{
    return lane0.router().route().value() << 8 | lane0.number();
}

std::optional<unsigned> GenerationOfLinkGen(long long code)
{
    switch (code) {
    case 1:
        return 2;
    case 2:
        return 3;
    case 4:
        return 4;
    default:
        return std::nullopt;
    }
}

} // namespace fabric
