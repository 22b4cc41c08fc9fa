#pragma once
// The USB4 port capability (PORT_CS_n) of a port's lane 0 adapter, as offsets
// from its header.

#include <cstdint>

#include "benchsim/fabric/ConfigSpace.h"
#include "benchsim/fabric/SidebandRegisters.h"

namespace fabric::regs {

inline constexpr std::uint16_t PORT_CS_0 = 0;
// Sideband register access: the mailbox and its data (SidebandRegisters.h).
inline constexpr std::uint16_t PORT_CS_1 = 1;
inline constexpr std::uint16_t PORT_CS_2 = 2; // to PORT_CS_17: sideband data
// What the port reports of its link and cable.
inline constexpr std::uint16_t PORT_CS_18 = 18;
inline constexpr std::uint32_t PORT_CS_18_BE = 1u << 8;          // Bonding Enabled
inline constexpr std::uint32_t PORT_CS_18_TCM = 1u << 9;         // TBT3-Compatible Mode
inline constexpr std::uint32_t PORT_CS_18_CPS = 1u << 10;        // CLx Protocol Support
inline constexpr std::uint32_t PORT_CS_18_RS_FEC_GEN2 = 1u << 11; // RS-FEC enabled at Gen 2
inline constexpr std::uint32_t PORT_CS_18_RS_FEC_GEN3 = 1u << 12; // RS-FEC enabled at Gen 3
inline constexpr std::uint32_t PORT_CS_18_CABLE_GEN3 = 1u << 20;  // the cable carries Gen 3
inline constexpr std::uint32_t PORT_CS_18_CABLE_GEN4 = 1u << 21;  // the cable carries Gen 4
inline constexpr std::uint32_t PORT_CS_18_CSA = 1u << 22;         // the cable carries asymmetric links
inline constexpr std::uint32_t PORT_CS_18_TIP = 1u << 24;         // asymmetric transition in progress
// What software asks of the port.
inline constexpr std::uint16_t PORT_CS_19 = 19;
inline constexpr std::uint32_t PORT_CS_19_DPR = 1u << 0;          // Downstream Port Reset
inline constexpr std::uint32_t PORT_CS_19_RS_FEC_GEN2 = 1u << 1;  // Request RS-FEC at Gen 2
inline constexpr std::uint32_t PORT_CS_19_RS_FEC_GEN3 = 1u << 2;  // Request RS-FEC at Gen 3
inline constexpr std::uint32_t PORT_CS_19_PC = 1u << 3;           // Port Configured
inline constexpr std::uint32_t PORT_CS_19_PID = 1u << 4;          // Port is Inter-Domain
inline constexpr std::uint32_t PORT_CS_19_WAKE_MASK = 0x00070000; // wake on connect, disconnect, USB4
inline constexpr std::uint32_t PORT_CS_19_WAKE_ON_USB4 = 1u << 18;
// Starts an asymmetric transition; reads 1 until the transition completes.
inline constexpr std::uint32_t PORT_CS_19_START_ASYM = 1u << 24;
inline constexpr std::uint16_t kUsb4PortCapabilityDwords = 20;

inline constexpr RegisterSpec kPortRegisters[] = {
    {"PORT_CS_0", PORT_CS_0, 0},         {"PORT_CS_1", PORT_CS_1, PORT_CS_1_WRITABLE},
    {"PORT_CS_2", 2, 0xFFFFFFFF},        {"PORT_CS_3", 3, 0xFFFFFFFF},
    {"PORT_CS_4", 4, 0xFFFFFFFF},        {"PORT_CS_5", 5, 0xFFFFFFFF},
    {"PORT_CS_6", 6, 0xFFFFFFFF},        {"PORT_CS_7", 7, 0xFFFFFFFF},
    {"PORT_CS_8", 8, 0xFFFFFFFF},        {"PORT_CS_9", 9, 0xFFFFFFFF},
    {"PORT_CS_10", 10, 0xFFFFFFFF},      {"PORT_CS_11", 11, 0xFFFFFFFF},
    {"PORT_CS_12", 12, 0xFFFFFFFF},      {"PORT_CS_13", 13, 0xFFFFFFFF},
    {"PORT_CS_14", 14, 0xFFFFFFFF},      {"PORT_CS_15", 15, 0xFFFFFFFF},
    {"PORT_CS_16", 16, 0xFFFFFFFF},      {"PORT_CS_17", 17, 0xFFFFFFFF},
    {"PORT_CS_18", PORT_CS_18, 0},
    {"PORT_CS_19", PORT_CS_19,
     PORT_CS_19_DPR | PORT_CS_19_RS_FEC_GEN2 | PORT_CS_19_RS_FEC_GEN3 | PORT_CS_19_PC | PORT_CS_19_PID |
         PORT_CS_19_WAKE_MASK | PORT_CS_19_START_ASYM},
};

} // namespace fabric::regs
