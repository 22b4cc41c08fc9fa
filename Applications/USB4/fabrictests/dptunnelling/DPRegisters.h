#pragma once
// The DP adapter configuration capability as the chapter 10 procedures read
// and write it: register indexes (dwords from the capability's start in the
// adapter's "PORT" space) and the fields of each register. The check tables
// (DPFieldChecks.h) name the same fields with the texts they log.
#include "fabricsvc/common/BitField.h"

#include <cstdint>

namespace dpregs {

inline constexpr std::uint16_t ADP_DP_CS_0 = 0;
inline constexpr std::uint16_t ADP_DP_CS_1 = 1;
inline constexpr std::uint16_t ADP_DP_CS_2 = 2;
inline constexpr std::uint16_t ADP_DP_CS_3 = 3;
inline constexpr std::uint16_t DP_LOCAL_CAP = 4;
inline constexpr std::uint16_t DP_REMOTE_CAP = 5;
inline constexpr std::uint16_t DP_STATUS = 6; // DP_STATUS_CTRL on a DP OUT adapter
inline constexpr std::uint16_t DP_COMMON_CAP = 7;
inline constexpr std::uint16_t ADP_DP_CS_8 = 8;
inline constexpr std::uint16_t ADP_DP_CS_9 = 9;
inline constexpr std::uint16_t ADP_DP_CS_10 = 10;
inline constexpr std::uint16_t ADP_DP_CS_11 = 11;
inline constexpr std::uint16_t ADP_DP_CS_12 = 12;
inline constexpr std::uint16_t ADP_DP_CS_13 = 13;

// ADP_DP_CS_0.
inline constexpr BitField CAPABILITY_ID{8, 8};
inline constexpr BitField VIDEO_HOPID{16, 11};
inline constexpr std::uint32_t AUX_ENABLE = 1u << 30;
inline constexpr std::uint32_t VIDEO_ENABLE = 1u << 31;
inline constexpr std::uint32_t AUX_AND_VIDEO_ENABLE = AUX_ENABLE | VIDEO_ENABLE;

// ADP_DP_CS_1.
inline constexpr BitField AUX_TX_HOPID{0, 11};
inline constexpr BitField AUX_RX_HOPID{11, 11};

// ADP_DP_CS_2 (the NRD, CM and bandwidth fields are the DP IN adapter's).
inline constexpr BitField NRD_MAX_LANE_COUNT{0, 3};
inline constexpr std::uint32_t SW_LINK_INIT = 1u << 3;
inline constexpr std::uint32_t HPD_STATUS = 1u << 6;
inline constexpr BitField NRD_MAX_LINK_RATE{7, 3};
inline constexpr std::uint32_t CM_ACK = 1u << 10;
inline constexpr BitField GRANULARITY{11, 2};
inline constexpr BitField GROUP_ID{13, 3};
inline constexpr BitField CM_ID{16, 4};
inline constexpr std::uint32_t CM_BW_ALLOCATION_MODE_SUPPORT = 1u << 20;
inline constexpr BitField ESTIMATED_BW{24, 8};
// The write of a full bandwidth-allocation set-up: Estimated_BW, CMMS, Group_ID, Granularity, NRD fields.
inline constexpr std::uint32_t BW_SETUP_MASK = 0xFF10FB87;
// CMMS and the NRD fields alone.
inline constexpr std::uint32_t BW_NRD_ONLY_MASK = 0x00100387;

// ADP_DP_CS_3 (DP IN).
inline constexpr std::uint32_t HPD_OUTPUT_CLEAR = 1u << 9;
inline constexpr std::uint32_t HPD_OUTPUT_SET = 1u << 10;

// DP_LOCAL_CAP, DP_REMOTE_CAP and DP_COMMON_CAP share one layout.
inline constexpr BitField PROTOCOL_ADAPTER_VERSION{0, 4};
inline constexpr BitField MAXIMAL_DPCD_REV{4, 4};
inline constexpr BitField MAXIMAL_LINK_RATE{8, 4};
inline constexpr BitField MAXIMAL_LANE_COUNT{12, 3};
inline constexpr std::uint32_t MST_CAPABILITY = 1u << 15;
inline constexpr std::uint32_t PANEL_REPLAY_SUPPORT = 1u << 16;
inline constexpr std::uint32_t UHBR10_SUPPORT = 1u << 17; // 128b/132b link layer and 10 Gbps lanes
inline constexpr std::uint32_t UHBR20_SUPPORT = 1u << 18;
inline constexpr std::uint32_t UHBR13_5_SUPPORT = 1u << 19;
inline constexpr std::uint32_t ALPM_SUPPORT = 1u << 20;
inline constexpr std::uint32_t TPS3_CAPABILITY = 1u << 22;
inline constexpr std::uint32_t TPS4_CAPABILITY = 1u << 24;
inline constexpr std::uint32_t FEC_NOT_SUPPORTED = 1u << 25;
inline constexpr std::uint32_t SECONDARY_SPLIT = 1u << 26;
inline constexpr std::uint32_t LTTPR_NOT_SUPPORTED = 1u << 27;
inline constexpr std::uint32_t DP_IN_BW_ALLOCATION_MODE_SUPPORT = 1u << 28;
inline constexpr std::uint32_t DSC_NOT_SUPPORTED = 1u << 29;
inline constexpr std::uint32_t DPRX_CAPABILITIES_READ_DONE = 1u << 31;
// The Protocol Adapter Version of Thunderbolt 3 compatible tunnelling.
inline constexpr std::uint32_t PROTOCOL_ADAPTER_VERSION_TBT3 = 3;
// The lowest version that tunnels DP over USB4.
inline constexpr std::uint32_t PROTOCOL_ADAPTER_VERSION_USB4 = 4;

// DP_STATUS (DP IN) and DP_STATUS_CTRL (DP OUT).
inline constexpr BitField STATUS_LANE_COUNT{0, 3};
inline constexpr BitField STATUS_LINK_RATE{8, 4};
inline constexpr BitField ALLOCATED_BW{24, 8};
inline constexpr std::uint32_t CM_HANDSHAKE = 1u << 25;
inline constexpr std::uint32_t USB4_FLAG = 1u << 26;

// ADP_DP_CS_8 (DP IN).
inline constexpr BitField REQUESTED_BW{0, 8};
inline constexpr std::uint32_t DPTX_BW_ALLOCATION_MODE_ENABLE = 1u << 30;
inline constexpr std::uint32_t DPTX_REQ = 1u << 31;

// IN_ADP_DP_CS_13.
inline constexpr BitField CL1_EXIT_TIME{1, 6};

// Basic adapter registers (absolute dwords of the "PORT" space) and the router's ROUTER_CS_6.
inline constexpr std::uint16_t ADP_CS_2 = 2;
inline constexpr BitField ADAPTER_TYPE{0, 24};
inline constexpr std::uint16_t ROUTER_CS_6 = 6;
inline constexpr std::uint32_t TBT3_NOT_SUPPORTED = 1u << 1;

// The DP router's topology ID in its "DEVICE" space: dwords 2 and 3.
inline constexpr std::uint16_t ROUTER_CS_2 = 2;
inline constexpr std::uint16_t ROUTER_CS_3 = 3;

} // namespace dpregs
