#pragma once
// The vendor capabilities of TBT3 routers that the chapter 13 tests use, as
// dword offsets from the capability's header: Vendor Specific Capability 1
// (the flash's bit-banging register and the DROM's flash address) and the
// port regions of the capability with VSEC ID 6.
#include "procedures/internal/LinkFields.h"

#include <cstdint>

namespace tbt3regs {

using linkfields::Field;
using linkfields::FlagAt;

// Vendor Specific Capability 1.
inline constexpr std::uint8_t kVsc1Id = 1;
inline constexpr std::uint16_t VSC1_BIT_BANGING = 4;
inline constexpr Field kFlashClock = FlagAt(0);
inline constexpr Field kFlashChipSelect = FlagAt(1); // active low
inline constexpr Field kFlashDataIn = FlagAt(2);
inline constexpr Field kFlashDataOut = FlagAt(3);
inline constexpr Field kBitBangingEnable = FlagAt(4);
inline constexpr Field kInvalidFlashMemory = FlagAt(5);
// The lines software drives; a write under this mask leaves the rest alone.
inline constexpr std::uint32_t kFlashLines = 0x7;
inline constexpr std::uint16_t VSC1_DROM_ADDRESS = 12;
inline constexpr Field kDromFlashAddress{0x0000FFFF, 0};

// VSEC 6: the layout of its regions, then per USB4 port a region of these fields.
inline constexpr std::uint8_t kVsec6Id = 6;
inline constexpr std::uint16_t VSEC6_REGIONS = 2;
inline constexpr Field kPortRegionCount{0x0000000F, 0};
inline constexpr Field kCommonRegionLength{0x0000FF00, 8};
inline constexpr Field kPortRegionLength{0x0FFF0000, 16};
inline constexpr std::uint16_t VSEC6_PORT_RESET = 38;
inline constexpr Field kDownstreamPortReset = FlagAt(6);
inline constexpr std::uint16_t VSEC6_PORT_MARK = 150;
inline constexpr Field kPortRegionSkipped = FlagAt(30);
inline constexpr std::uint16_t VSEC6_PORT_PRESENT = 157;
inline constexpr Field kPortPresent{0xFF000000, 24};
inline constexpr std::uint32_t kPortPresentValue = 0x31;
inline constexpr std::uint16_t VSEC6_RS_FEC = 173;
inline constexpr Field kRsFecRequestGen2 = FlagAt(0);
inline constexpr Field kRsFecRequestGen3 = FlagAt(1);

} // namespace tbt3regs
