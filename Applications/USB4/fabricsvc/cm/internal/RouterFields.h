#pragma once
// The router configuration space as the connection manager uses it: the
// basic registers (ROUTER_CS_n, dword offsets) and their fields.

#include "fabricsvc/common/BitField.h"

#include <cstdint>

namespace cmregs {

inline constexpr unsigned short ROUTER_CS_1 = 1;
inline constexpr BitField ROUTER_CS_1_NEXT_CAP{0, 8};
inline constexpr BitField ROUTER_CS_1_UPSTREAM_ADAPTER{8, 6};
inline constexpr BitField ROUTER_CS_1_MAX_ADAPTER{14, 6};
inline constexpr BitField ROUTER_CS_1_DEPTH{20, 3};

inline constexpr unsigned short ROUTER_CS_2 = 2; // Topology ID, bits 31:0
inline constexpr unsigned short ROUTER_CS_3 = 3;
inline constexpr BitField ROUTER_CS_3_TOPOLOGY_ID_HIGH{0, 24}; // Topology ID, bits 55:32
inline constexpr BitField ROUTER_CS_3_VALID = Bit(31);

inline constexpr unsigned short ROUTER_CS_4 = 4;
inline constexpr BitField ROUTER_CS_4_NOTIFICATION_TIMEOUT{0, 8};
inline constexpr BitField ROUTER_CS_4_CM_USB4_VERSION{8, 8};
inline constexpr BitField ROUTER_CS_4_USB4_VERSION{24, 8};
inline constexpr BitField ROUTER_CS_4_USB4_VERSION_MAJOR{29, 3};
inline constexpr BitField ROUTER_CS_4_USB4_VERSION_MINOR{24, 5};
// Values of the USB4 Version and CM USB4 Version fields.
inline constexpr std::uint32_t USB4_VERSION_BYTE_1_0 = 0x20;
inline constexpr std::uint32_t USB4_VERSION_BYTE_2_0 = 0x40;
inline constexpr std::uint32_t CM_USB4_VERSION_TBT3 = 0x00;
inline constexpr std::uint32_t CM_USB4_VERSION_1_0 = 0x10;
inline constexpr std::uint32_t CM_USB4_VERSION_2_0 = 0x20;

inline constexpr unsigned short ROUTER_CS_5 = 5;
inline constexpr BitField ROUTER_CS_5_PTO = Bit(24);
inline constexpr BitField ROUTER_CS_5_UTO = Bit(25);
inline constexpr BitField ROUTER_CS_5_HSGT = Bit(28);
inline constexpr BitField ROUTER_CS_5_CV = Bit(31);

inline constexpr unsigned short ROUTER_CS_6 = 6;
inline constexpr BitField ROUTER_CS_6_TNS = Bit(1);
inline constexpr BitField ROUTER_CS_6_RR = Bit(24);
inline constexpr BitField ROUTER_CS_6_CR = Bit(25);

// The vendor capability with VSEC ID 6 of a TBT3 router: its port regions.
inline constexpr std::uint8_t VSEC6_ID = 6;
inline constexpr unsigned short VSEC6_REGIONS = 2;
inline constexpr BitField VSEC6_REGION_COUNT{0, 4};
inline constexpr BitField VSEC6_FIRST_REGION{8, 8};
inline constexpr BitField VSEC6_REGION_SIZE{16, 12};
// The dword of a port region that marks the port for TBT3 tests, and its bit.
inline constexpr unsigned short VSEC6_PORT_REGION_MARK = 150;
inline constexpr BitField VSEC6_PORT_REGION_MARK_BIT = Bit(30);

} // namespace cmregs
