#pragma once
// One path entry of an adapter's path configuration space, read and written
// as a 64-bit quantity: PATH_CS_0 in the low dword, PATH_CS_1 in the high.

#include "fabricsvc/common/BitField.h"

#include <cstdint>

namespace cmregs {

inline constexpr unsigned short kPathEntryDwords = 2;

inline constexpr BitField PATH_CS_0_OUTPUT_HOPID{0, 11};
inline constexpr BitField PATH_CS_0_OUTPUT_ADAPTER{11, 6};
inline constexpr BitField PATH_CS_0_CREDITS{17, 7};
inline constexpr BitField PATH_CS_0_PM_SUPPORT = Bit(24);
inline constexpr BitField PATH_CS_0_VALID = Bit(31);

inline constexpr BitField PATH_CS_1_WEIGHT{0, 8};
inline constexpr BitField PATH_CS_1_PRIORITY{8, 3};
inline constexpr BitField PATH_CS_1_COUNTER_ID{12, 11};
inline constexpr BitField PATH_CS_1_COUNTER_ENABLE = Bit(23);
inline constexpr BitField PATH_CS_1_IFC = Bit(24);
inline constexpr BitField PATH_CS_1_EFC = Bit(25);
inline constexpr BitField PATH_CS_1_ISE = Bit(26);
inline constexpr BitField PATH_CS_1_ESE = Bit(27);
inline constexpr BitField PATH_CS_1_PENDING = Bit(28);

// The masks of a hop's 64-bit write: with the ingress fields, everything but
// bit 11 of PATH_CS_1; without them, credits, PM support, IFC and ISE stay.
inline constexpr std::uint64_t kPathMaskWithIngress = 0x0FFFF7FF81FFFFFFull;
inline constexpr std::uint64_t kPathMaskWithoutIngress = 0x0AFFF7FF8001FFFFull;
inline constexpr std::uint64_t kPathValidMask = 0x80000000ull;

} // namespace cmregs
