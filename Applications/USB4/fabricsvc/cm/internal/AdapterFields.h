#pragma once
// The adapter configuration space as the connection manager uses it: the
// basic registers (ADP_CS_n), and, as offsets from their headers, the lane
// adapter capability (LANE_ADP_CS_n), the USB4 port capability (PORT_CS_n)
// and the first dword of the protocol adapter capability.

#include "fabricsvc/common/BitField.h"

#include <cstdint>

namespace cmregs {

inline constexpr unsigned short ADP_CS_1 = 1;
inline constexpr BitField ADP_CS_1_NEXT_CAP{0, 8};
inline constexpr BitField ADP_CS_1_MAX_COUNTERS{8, 11};
inline constexpr BitField ADP_CS_1_COUNTERS_SUPPORTED = Bit(19);

inline constexpr unsigned short ADP_CS_2 = 2;
inline constexpr BitField ADP_CS_2_TYPE{0, 24};

inline constexpr unsigned short ADP_CS_4 = 4;
inline constexpr BitField ADP_CS_4_NFC_BUFFERS{0, 10};
inline constexpr BitField ADP_CS_4_TOTAL_BUFFERS{20, 10};
inline constexpr BitField ADP_CS_4_LOCK = Bit(31);

inline constexpr unsigned short ADP_CS_5 = 5;
inline constexpr BitField ADP_CS_5_MAX_INPUT_HOPID{0, 11};
inline constexpr BitField ADP_CS_5_LINK_CREDITS{22, 7};

inline constexpr unsigned short LANE_ADP_CS_0 = 0;
inline constexpr BitField LANE_ADP_CS_0_WIDER_THAN_X1{21, 5}; // Supported Link Widths above x1

inline constexpr unsigned short LANE_ADP_CS_1 = 1;
inline constexpr BitField LANE_ADP_CS_1_TARGET_WIDTH{4, 6};
inline constexpr BitField LANE_ADP_CS_1_LD = Bit(14);
inline constexpr BitField LANE_ADP_CS_1_LB = Bit(15);
inline constexpr BitField LANE_ADP_CS_1_CURRENT_SPEED{16, 4};
inline constexpr BitField LANE_ADP_CS_1_NEGOTIATED_WIDTH{20, 6};
inline constexpr BitField LANE_ADP_CS_1_ADAPTER_STATE{26, 4};
inline constexpr std::uint32_t TARGET_WIDTH_X2 = 3;
inline constexpr std::uint32_t NEGOTIATED_WIDTH_X2 = 2;
inline constexpr std::uint32_t CURRENT_SPEED_GEN4 = 2;

inline constexpr unsigned short PORT_CS_18 = 0x12;
inline constexpr BitField PORT_CS_18_BE = Bit(8);
inline constexpr unsigned short PORT_CS_19 = 0x13;
inline constexpr BitField PORT_CS_19_DPR = Bit(0);

// First dword of the protocol adapter capability: path enables.
inline constexpr BitField ADP_CAP_0_ENABLE = Bit(31);
inline constexpr BitField ADP_DP_CAP_0_AUX_ENABLE = Bit(30);
// First dword of the USB3 Gen T adapter capability: its number of ports.
inline constexpr BitField ADP_USB3_GT_CAP_0_PORTS{16, 7};

} // namespace cmregs
