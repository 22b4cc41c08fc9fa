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

// Vendor Specific Capability 3, listed after VSC 1: the time a TBT3
// connection manager posts, and Time Disruption.
inline constexpr std::uint8_t VSC3_ID = 3;
inline constexpr std::uint16_t VSC3_POST_LOCAL_TIME = 4; // low dword, then high
inline constexpr std::uint16_t VSC3_POST_TIME = 6;       // low dword, then high
inline constexpr std::uint16_t VSC3_TIME_DISRUPTION_DWORD = 26;
inline constexpr std::uint32_t VSC3_TIME_DISRUPTION = 1u << 22;

// The SPI flash's read-data command: then two address bytes, high byte first.
inline constexpr std::uint8_t SPI_READ_DATA = 0x03;

// VSEC ID 6: the region count and sizes at capability + 2 (Capability.h),
// then per USB4 port a region of these fields.
inline constexpr std::uint16_t VSEC6_PORT_RESET = 38;
inline constexpr std::uint32_t VSEC6_PORT_RESET_DPR = 1u << 6; // Downstream Port Reset
inline constexpr std::uint16_t VSEC6_WAKE_ON_INTER_DOMAIN_DWORD = 43;
inline constexpr std::uint32_t VSEC6_WAKE_ON_INTER_DOMAIN = 1u << 5;
inline constexpr std::uint16_t VSEC6_DISCONNECT_ON_SLEEP_DWORD = 61;
inline constexpr std::uint32_t VSEC6_DISCONNECT_ON_SLEEP = 1u << 5;
inline constexpr std::uint16_t VSEC6_PORT_CONTROL = 150;
inline constexpr std::uint32_t VSEC6_WAKE_EVENTS_MASK = 0x000007FF;
inline constexpr std::uint32_t VSEC6_LANE0_CONFIGURED = 1u << 16;
inline constexpr std::uint32_t VSEC6_LANE0_INTER_DOMAIN = 1u << 17;
inline constexpr std::uint32_t VSEC6_LANE1_CONFIGURED = 1u << 20;
inline constexpr std::uint32_t VSEC6_LANE1_INTER_DOMAIN = 1u << 21;
inline constexpr std::uint32_t VSEC6_START_LINK_INIT = 1u << 29;
inline constexpr std::uint32_t VSEC6_ENTER_SLEEP = 1u << 31;
inline constexpr std::uint16_t VSEC6_PORT_STATUS = 151;
inline constexpr std::uint32_t VSEC6_TBT3_MODE = 1u << 17; // read only: the port's link runs in TBT3 mode
inline constexpr std::uint16_t VSEC6_PORT_PRESENT = 157;
inline constexpr std::uint32_t VSEC6_PORT_PRESENT_MASK = 0xFF000000;
inline constexpr std::uint16_t VSEC6_RS_FEC = 173;
inline constexpr std::uint32_t VSEC6_RS_FEC_GEN2 = 1u << 0;
inline constexpr std::uint32_t VSEC6_RS_FEC_GEN3 = 1u << 1;
inline constexpr std::uint32_t VSEC6_RS_FEC_RESET = VSEC6_RS_FEC_GEN3;

} // namespace fabric::regs
