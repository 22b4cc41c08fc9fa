#pragma once
// The switch report that topology records are built from: little-endian, 212 bytes.

#include "fabricsvc/common/BitField.h"

#include <cstddef>
#include <cstdint>

namespace switch_report {
inline constexpr std::size_t kRouteOffset = 0;      // bytes 0 to 6: hop 1 first
inline constexpr std::size_t kDescriptorOffset = 8;
inline constexpr BitField Valid = Bit(0);
inline constexpr BitField UpstreamPort{1, 7};
inline constexpr BitField MaxPort{8, 4};
inline constexpr BitField Index{24, 4};

inline constexpr std::size_t AdapterOffset(std::size_t i) { return 20 + 4 * i; }
inline constexpr BitField AdapterType{0, 24};
inline constexpr BitField ConnectedSwitchIndex{24, 8};

inline constexpr std::size_t LinkOffset(std::size_t i) { return 84 + 8 * i; }
inline constexpr BitField LinkFlag11 = Bit(11);
inline constexpr BitField LinkFlag15 = Bit(15);
inline constexpr BitField PcieDownstreamPort{16, 4};
inline constexpr BitField LinkType{24, 2};
inline constexpr BitField OppositePort{26, 5};

inline constexpr std::size_t LinkModeOffset(std::size_t i) { return 88 + 8 * i; }
inline constexpr std::uint8_t kLinkModeBit = 0x10;
} // namespace switch_report
