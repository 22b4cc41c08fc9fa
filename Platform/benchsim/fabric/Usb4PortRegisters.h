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
inline constexpr std::uint16_t PORT_CS_18 = 18;
inline constexpr std::uint32_t PORT_CS_18_BE = 1u << 8; // Bonding Enabled
inline constexpr std::uint16_t PORT_CS_19 = 19;
inline constexpr std::uint32_t PORT_CS_19_DPR = 1u << 0; // Downstream Port Reset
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
    {"PORT_CS_18", PORT_CS_18, 0},       {"PORT_CS_19", PORT_CS_19, PORT_CS_19_DPR},
};

} // namespace fabric::regs
