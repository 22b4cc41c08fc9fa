#pragma once
// Path configuration space: the entry of HopID h is PATH_CS_0 at dword 2h
// and PATH_CS_1 at dword 2h + 1.

#include <cstdint>

#include "benchsim/fabric/ConfigSpace.h"

namespace fabric::regs {

inline constexpr std::uint16_t PATH_CS_0 = 0;
inline constexpr std::uint32_t PATH_CS_0_OUTPUT_HOPID_MASK = 0x000007FF;
inline constexpr std::uint32_t PATH_CS_0_OUTPUT_ADAPTER_MASK = 0x0001F800;
inline constexpr std::uint32_t PATH_CS_0_CREDITS_MASK = 0x00FE0000;
inline constexpr std::uint32_t PATH_CS_0_PM_SUPPORT = 1u << 24;
inline constexpr std::uint32_t PATH_CS_0_VALID = 1u << 31;

inline constexpr std::uint16_t PATH_CS_1 = 1;
inline constexpr std::uint32_t PATH_CS_1_WEIGHT_MASK = 0x000000FF;
inline constexpr std::uint32_t PATH_CS_1_PRIORITY_MASK = 0x00000700;
inline constexpr std::uint32_t PATH_CS_1_COUNTER_ID_MASK = 0x007FF000;
inline constexpr std::uint32_t PATH_CS_1_COUNTER_ENABLE = 1u << 23;
inline constexpr std::uint32_t PATH_CS_1_IFC = 1u << 24;
inline constexpr std::uint32_t PATH_CS_1_EFC = 1u << 25;
inline constexpr std::uint32_t PATH_CS_1_ISE = 1u << 26;
inline constexpr std::uint32_t PATH_CS_1_ESE = 1u << 27;
inline constexpr std::uint32_t PATH_CS_1_PENDING = 1u << 28;
inline constexpr std::uint16_t kPathEntryDwords = 2;

inline constexpr RegisterSpec kPathRegisters[] = {
    {"PATH_CS_0", PATH_CS_0,
     PATH_CS_0_OUTPUT_HOPID_MASK | PATH_CS_0_OUTPUT_ADAPTER_MASK | PATH_CS_0_CREDITS_MASK | PATH_CS_0_PM_SUPPORT |
         PATH_CS_0_VALID},
    {"PATH_CS_1", PATH_CS_1,
     PATH_CS_1_WEIGHT_MASK | PATH_CS_1_PRIORITY_MASK | PATH_CS_1_COUNTER_ID_MASK | PATH_CS_1_COUNTER_ENABLE |
         PATH_CS_1_IFC | PATH_CS_1_EFC | PATH_CS_1_ISE | PATH_CS_1_ESE},
};

// Counters configuration space: three dwords per counter set.
inline constexpr std::uint16_t kCounterSetDwords = 3;

} // namespace fabric::regs
