#pragma once
// Capability lists of router and adapter configuration spaces: each
// capability starts with a header dword holding the next capability's offset
// and its own ID; the list starts at bits 7:0 of dword 1 of the space.

#include <cstdint>

#include "benchsim/RegisterFields.h"

namespace fabric::regs {

enum class CapabilityId : std::uint8_t {
    Lane = 1,
    Tmu = 3,
    Adapter = 4, // the protocol adapter capability
    Vendor = 5,  // VSEC
    Usb4Port = 6,
};

inline constexpr std::uint32_t CAP_NEXT_MASK = 0x000000FF;
inline constexpr std::uint32_t CAP_ID_MASK = 0x0000FF00;
inline constexpr std::uint32_t CAP_HEADER_MASK = CAP_NEXT_MASK | CAP_ID_MASK;
// Vendor-specific capability header.
inline constexpr std::uint32_t VSEC_ID_MASK = 0x00FF0000;
inline constexpr std::uint32_t VSEC_LENGTH_MASK = 0xFF000000;
// An extended VSEC (next pointer and length 0 in its header) has a second
// dword with its next pointer and length.
inline constexpr std::uint32_t VSEC_EXT_NEXT_MASK = 0x0000FFFF;
inline constexpr std::uint32_t VSEC_EXT_LENGTH_MASK = 0xFFFF0000;

// VSEC ID 6 of a TBT3 router: the port-region dword at capability + 2.
inline constexpr std::uint8_t VSEC6_ID = 6;
inline constexpr std::uint16_t VSEC6_REGIONS = 2;
inline constexpr std::uint32_t VSEC6_REGION_COUNT_MASK = 0x0000000F;
inline constexpr std::uint32_t VSEC6_FIRST_REGION_MASK = 0x0000FF00;
inline constexpr std::uint32_t VSEC6_REGION_SIZE_MASK = 0x0FFF0000;

constexpr std::uint32_t CapabilityHeader(CapabilityId id, std::uint32_t next)
{
    return fields::Make(CAP_NEXT_MASK, next) | fields::Make(CAP_ID_MASK, static_cast<std::uint32_t>(id));
}

} // namespace fabric::regs
