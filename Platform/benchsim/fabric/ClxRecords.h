#pragma once
// The low-power states of a link as the event log (the analyzer's trace)
// records them: each entry into CL0s, CL1 or CL2 and each exit back to CL0,
// with the end that initiated it, and the handshake an end starts them with:
// its request to enter a state and the answer of the end across (CL_ACK or
// CL_NACK), its wake from the state; each stamped with the time it happened
// and the link it happened on, sent by the end it names. The event text starts
// with "Low-power ".
//
//   "Low-power entry into CL1, initiated by Host adapter 1"
//   "Low-power exit from CL1, initiated by Device adapter 1"
//   "Low-power entry request for CL0s, sent by Device adapter 1"
//   "Low-power CL_NACK for CL0s, sent by Host adapter 1"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "benchsim/fabric/LaneRegisters.h"

struct BenchEvent;

namespace fabric {

struct ClxRecord {
    enum class Kind : std::uint8_t { Entry = 1, Exit = 2, Request = 3, Ack = 4, Nack = 5, Wake = 6 };

    Kind kind = Kind::Entry;
    // CL0sTx (CL0s), CL1 or CL2.
    regs::AdapterState state = regs::AdapterState::CL1;
    // The initiator (the sender of a handshake record): the upstream-facing port's end (else the
    // downstream-facing one).
    bool upstreamEnd = false;

    std::vector<std::uint8_t> bytes() const;
    // Nothing for bytes that are no record.
    static std::optional<ClxRecord> From(std::span<const std::uint8_t> bytes);
    // `initiator`: "Host adapter 1", the lane 0 adapter of the initiating (sending) end.
    std::string describe(std::string_view initiator) const;
};

inline constexpr std::string_view kClxEventPrefix = "Low-power ";
// "CL0s", "CL1", "CL2"; nothing for another state.
std::optional<std::string_view> LowPowerStateName(regs::AdapterState state);
// The record a packet event carries, when it is one.
std::optional<ClxRecord> ClxRecordOf(const BenchEvent& event);

// An end's entry request in a trace, earliest first, and the answer the other end sent to it: the
// first CL_ACK or CL_NACK for the same state after the request, before that end's next request;
// Ack, Nack or none. An answer that crossed before the request answers nothing of it.
struct ClxHandshake {
    const BenchEvent* request;
    regs::AdapterState state;
    std::optional<ClxRecord::Kind> answer;
};
std::vector<ClxHandshake> ClxHandshakesOf(const std::vector<BenchEvent>& events);

} // namespace fabric
