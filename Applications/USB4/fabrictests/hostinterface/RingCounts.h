#pragma once
// What the ring count and the HopID limits allow the multi-path and E2E tests to do.
#include <cstdint>

namespace hostinterface {

inline constexpr std::uint16_t kMostTotalPaths = 21;

enum class RingCountVerdict : std::uint8_t
{
    Run,
    Skip,    // version 1 with two rings: nothing to test beside ring 1
    TooFew,  // requirement 12.4 fails and the test aborts
    TooMany, // more than the 21 Total Paths the test can address
};

// The fewest Total Paths (ring 0 included) a host interface of this USB4 version needs.
std::uint16_t LeastTotalPaths(unsigned usb4Version);
RingCountVerdict JudgeRingCount(unsigned usb4Version, std::uint16_t totalPaths);
// The paths the multi-path test sets up: one per data ring, HopIDs 8 on, within the smallest
// maximum HopID of both ends (unsigned 16-bit arithmetic, as a limit below 7 wraps).
std::uint16_t MultiPathCount(std::uint16_t totalPaths, std::uint16_t smallestMaxHopId);

} // namespace hostinterface
