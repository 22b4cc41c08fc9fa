#pragma once
// The vendor capabilities of TBT3 routers and TBT3-compatible USB4 routers
// (capability ID 5), as offsets from their header: Vendor Specific Capability
// 1, whose bit-banging register drives the lines of the router's SPI flash,
// and the port regions of the extended capability with VSEC ID 6.

#include <cstdint>

namespace fabric::regs {

// Vendor Specific Capability 1.
inline constexpr std::uint8_t VSC1_ID = 1;
inline constexpr std::uint16_t VSC1_BIT_BANGING = 4;
inline constexpr std::uint32_t VSC1_FL_SK = 1u << 0;  // flash clock
inline constexpr std::uint32_t VSC1_FL_CS = 1u << 1;  // chip select, active low
inline constexpr std::uint32_t VSC1_FL_DI = 1u << 2;  // data into the flash
inline constexpr std::uint32_t VSC1_FL_DO = 1u << 3;  // data out of the flash (read only)
inline constexpr std::uint32_t VSC1_BIT_BANGING_ENABLE = 1u << 4;
inline constexpr std::uint32_t VSC1_INVALID_FLASH = 1u << 5; // read only
inline constexpr std::uint32_t VSC1_LINES = VSC1_FL_SK | VSC1_FL_CS | VSC1_FL_DI;
inline constexpr std::uint16_t VSC1_DROM_ADDRESS = 12;
inline constexpr std::uint32_t VSC1_DROM_ADDRESS_MASK = 0x0000FFFF;

// The SPI flash's read-data command: then two address bytes, high byte first.
inline constexpr std::uint8_t SPI_READ_DATA = 0x03;

// VSEC ID 6: the region count and sizes at capability + 2 (Capability.h),
// then per USB4 port a region of these fields.
inline constexpr std::uint16_t VSEC6_PORT_RESET = 38;
inline constexpr std::uint32_t VSEC6_PORT_RESET_DPR = 1u << 6; // Downstream Port Reset
inline constexpr std::uint16_t VSEC6_PORT_MARK = 150;
inline constexpr std::uint32_t VSEC6_PORT_MARK_SKIP = 1u << 30;
inline constexpr std::uint16_t VSEC6_PORT_PRESENT = 157;
inline constexpr std::uint32_t VSEC6_PORT_PRESENT_MASK = 0xFF000000;
inline constexpr std::uint16_t VSEC6_RS_FEC = 173;
inline constexpr std::uint32_t VSEC6_RS_FEC_GEN2 = 1u << 0;
inline constexpr std::uint32_t VSEC6_RS_FEC_GEN3 = 1u << 1;
inline constexpr std::uint32_t VSEC6_RS_FEC_RESET = VSEC6_RS_FEC_GEN3;

} // namespace fabric::regs
