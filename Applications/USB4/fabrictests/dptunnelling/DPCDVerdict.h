#pragma once
// One check of a tunnel-specific DPCD register: an error line and the
// requirement when it fails, the pass line when it holds. Each line is a
// format and its arguments.
#include "fabrictests/dptunnelling/DPLog.h"

#include <cstdint>
#include <tuple>

template <typename... Fail, typename... Pass>
void DPCDVerdict(bool ok, EUSB4_Assertions requirement, const std::tuple<const char*, Fail...>& fail,
                 const std::tuple<const char*, Pass...>& pass)
{
    if (ok)
        std::apply([](const char* format, const auto&... args) { DPPass(format, args...); }, pass);
    else
        std::apply([requirement](const char* format,
                                 const auto&... args) { DPRequirementFailure(requirement, format, args...); },
                   fail);
}

// Bits high to low of a DPCD byte.
constexpr unsigned DPCDBits(std::uint8_t byte, unsigned high, unsigned low)
{
    return (byte >> low) & ((1u << (high - low + 1)) - 1);
}

// What the check writes into the DP IN adapter before the path exists, and reads back from the DPCD.
inline constexpr std::uint32_t kDPCDWrittenGranularity = 2;
inline constexpr std::uint32_t kDPCDWrittenGroupId = 7;
inline constexpr std::uint32_t kDPCDWrittenCmId = 0xF;
inline constexpr std::uint32_t kDPCDWrittenEstimatedBw = 30;
inline constexpr std::uint32_t kDPCDWrittenAllocatedBw = 30;
inline constexpr std::uint32_t kDPCDWrittenCl1ExitTime = 0x3E;
