#pragma once
// A sideband transaction on a link as the event log (the analyzer's trace)
// records it: a request from a port's mailbox and, when a target answers, its
// response. The bytes are the bench's own record of the transaction's
// fields, the data as on the wire: each FEh byte preceded by a DLE (another
// FEh), which the receiver strips. The event text starts with "Sideband".
// A transaction the exerciser sends may carry a defect its receiver must
// drop it for: a CRC that does not match, or a reserved value in a defined
// field.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct BenchEvent;

namespace fabric {

struct SidebandRecord {
    enum class Kind : std::uint8_t { Request = 1, Response = 2 };
    enum class Responder : std::uint8_t { None = 0, RouterPort = 1, Retimer = 2 };
    enum class Defect : std::uint8_t { None = 0, BadCrc = 1, ReservedValue = 2 };

    Kind kind = Kind::Request;
    std::uint8_t target = 0; // regs::SidebandTarget
    std::uint8_t retimerIndex = 0;
    std::uint8_t reg = 0;
    std::uint8_t length = 0; // asked in a request, taken or given in a response
    bool write = false;
    // How a port reaches a cable re-timer: Bounce for either, with ReturnBounce the far one.
    bool bounce = false;
    bool returnBounce = false;
    bool failed = false; // a response's Result Code: the access was refused
    Responder responder = Responder::None;
    Defect defect = Defect::None;
    std::vector<std::uint8_t> data; // a write request's or a read response's

    std::vector<std::uint8_t> bytes() const;
    // Nothing for bytes that are no record.
    static std::optional<SidebandRecord> From(std::span<const std::uint8_t> bytes);
    // "Sideband read request: register 9 (4 bytes) to Re-timer index 7 from Host adapter 1"
    std::string describe(std::string_view who) const;
};

// Whether a response answers a request: the same target (and re-timer index), register and access.
bool Answers(const SidebandRecord& response, const SidebandRecord& request);

// ", its CRC does not match" and the like; empty for none.
std::string DefectText(SidebandRecord::Defect defect);

// The data as the transmitter sends it: a DLE before each FEh byte.
std::vector<std::uint8_t> WithDle(std::span<const std::uint8_t> data);
// The data as the receiver takes it: the DLE before each FEh byte dropped.
std::vector<std::uint8_t> WithoutDle(std::span<const std::uint8_t> wire);

inline constexpr std::string_view kSidebandEventPrefix = "Sideband ";
// The Broadcast RT Transaction a port sends when it enumerates its link's re-timers: one byte.
inline constexpr std::string_view kBroadcastRtEventPrefix = "Broadcast RT Transaction";
inline constexpr std::uint8_t kBroadcastRtTransaction = 0xB0;
// The record a packet event carries, when it is a sideband transaction.
std::optional<SidebandRecord> SidebandRecordOf(const BenchEvent& event);

} // namespace fabric
