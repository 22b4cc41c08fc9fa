#pragma once
// The USB3 adapter capability (ID 4 on a USB3 Gen X adapter), dwords from its start. The
// bandwidth fields of CS_1 and CS_2 exist on a host router's USB3 Down adapters only, which
// its host controller backs; elsewhere they read zero.

#include <cstdint>

namespace fabric::regs {

inline constexpr std::uint16_t ADP_USB3_CS_0 = 0;
inline constexpr std::uint32_t ADP_USB3_CS_0_VALID = 1u << 30;
inline constexpr std::uint32_t ADP_USB3_CS_0_PATH_ENABLE = 1u << 31;

inline constexpr std::uint16_t ADP_USB3_CS_1 = 1;
inline constexpr std::uint32_t ADP_USB3_CS_1_CONSUMED_UP_MASK = 0x00000FFF;
inline constexpr std::uint32_t ADP_USB3_CS_1_CONSUMED_DOWN_MASK = 0x00FFF000;
inline constexpr std::uint32_t ADP_USB3_CS_1_HCA = 1u << 31;

inline constexpr std::uint16_t ADP_USB3_CS_2 = 2;
inline constexpr std::uint32_t ADP_USB3_CS_2_ALLOCATED_UP_MASK = 0x00000FFF;
inline constexpr std::uint32_t ADP_USB3_CS_2_ALLOCATED_DOWN_MASK = 0x00FFF000;
inline constexpr std::uint32_t ADP_USB3_CS_2_CMR = 1u << 31;

inline constexpr std::uint16_t ADP_USB3_CS_3 = 3;
inline constexpr std::uint32_t ADP_USB3_CS_3_SCALE_MASK = 0x0000003F;

inline constexpr std::uint16_t ADP_USB3_CS_4 = 4;
inline constexpr std::uint32_t ADP_USB3_CS_4_ALR_MASK = 0x0000007F;
inline constexpr std::uint32_t ADP_USB3_CS_4_ULV = 1u << 7;
inline constexpr std::uint32_t ADP_USB3_CS_4_PLS_MASK = 0x00000F00;
inline constexpr std::uint32_t ADP_USB3_CS_4_MSLR_MASK = 0x0007F000;

// Link rates of ALR and MSLR.
inline constexpr std::uint32_t USB3_RATE_GEN2X1 = 0;
inline constexpr std::uint32_t USB3_RATE_GEN2X2 = 1;

} // namespace fabric::regs
