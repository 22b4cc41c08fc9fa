#pragma once
// LT transactions on a link's lanes as the event log (the analyzer's trace) records them: the
// lane, the LSE symbol and the CLSE symbol as sent, in the bench's own record; the event text
// starts with "LT transaction". A lane takes an LT transaction only when its CLSE is the
// bitwise complement of its LSE; it drops any other without further action. What a lane does
// with one shows in the trace as a note starting with "Lane state: " when the lane's state
// changes.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

class FaultSwitch;
struct BenchEvent;

namespace fabric {

extern const FaultSwitch kClseNotIgnored;

struct LtTransactionRecord {
    std::uint8_t lane = 0;
    std::uint8_t lse = 0;
    std::uint8_t clse = 0;

    bool clseValid() const { return clse == static_cast<std::uint8_t>(~lse); }
    std::vector<std::uint8_t> bytes() const { return {lane, lse, clse}; }
    // Nothing for bytes that are no record.
    static std::optional<LtTransactionRecord> From(std::span<const std::uint8_t> bytes);
};

inline constexpr std::string_view kLtTransactionPrefix = "LT transaction";
inline constexpr std::string_view kLaneStatePrefix = "Lane state: ";
// The record a packet event carries, when it is an LT transaction.
std::optional<LtTransactionRecord> LtTransactionOf(const BenchEvent& event);

} // namespace fabric
