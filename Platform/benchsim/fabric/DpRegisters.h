#pragma once
// The DP adapter configuration capability of DP IN and DP OUT adapters:
// dword indexes from the capability's start and the fields of each register,
// and what DP adapters add to the basic adapter registers.

#include <cstdint>

#include "benchsim/fabric/AdapterRegisters.h"

namespace fabric::regs {

inline constexpr std::uint16_t ADP_DP_CS_0 = 0;
inline constexpr std::uint32_t ADP_DP_CS_0_VIDEO_HOPID_MASK = 0x07FF0000;
inline constexpr std::uint32_t ADP_DP_CS_0_VE = 1u << 31; // ADP_DP_CS_0_AUX_ENABLE is bit 30
inline constexpr std::uint16_t ADP_DP_CS_1 = 1;
inline constexpr std::uint32_t ADP_DP_CS_1_AUX_TX_HOPID_MASK = 0x000007FF;
inline constexpr std::uint32_t ADP_DP_CS_1_AUX_RX_HOPID_MASK = 0x003FF800;
// ADP_DP_CS_2 (index 2) and its HPD status: AdapterRegisters.h. The fields of a DP IN adapter:
inline constexpr std::uint32_t ADP_DP_CS_2_NRD_MLC_MASK = 0x00000007;
inline constexpr std::uint32_t ADP_DP_CS_2_SWLI = 1u << 3;
inline constexpr std::uint32_t ADP_DP_CS_2_NRD_MLR_MASK = 0x00000380;
inline constexpr std::uint32_t ADP_DP_CS_2_CA = 1u << 10;
inline constexpr std::uint32_t ADP_DP_CS_2_GR_MASK = 0x00001800;
inline constexpr std::uint32_t ADP_DP_CS_2_GROUP_ID_MASK = 0x0000E000;
inline constexpr std::uint32_t ADP_DP_CS_2_CM_ID_MASK = 0x000F0000;
inline constexpr std::uint32_t ADP_DP_CS_2_CMMS = 1u << 20;
inline constexpr std::uint32_t ADP_DP_CS_2_ESTIMATED_BW_MASK = 0xFF000000;
// ADP_DP_CS_3 (AdapterRegisters.h) of a DP IN adapter:
inline constexpr std::uint32_t ADP_DP_CS_3_HPDC = 1u << 9;
inline constexpr std::uint32_t ADP_DP_CS_3_HPDS = 1u << 10;

// DP_LOCAL_CAP, DP_REMOTE_CAP and DP_COMMON_CAP share one layout.
inline constexpr std::uint16_t DP_LOCAL_CAP = 4;
inline constexpr std::uint16_t DP_REMOTE_CAP = 5;
inline constexpr std::uint16_t DP_COMMON_CAP = 7;
inline constexpr std::uint32_t DP_CAP_PROTOCOL_VERSION_MASK = 0x0000000F;
inline constexpr std::uint32_t DP_CAP_DPCD_REV_MASK = 0x000000F0;
inline constexpr std::uint32_t DP_CAP_LINK_RATE_MASK = 0x00000F00;
inline constexpr std::uint32_t DP_CAP_LANE_COUNT_MASK = 0x00007000;
inline constexpr std::uint32_t DP_CAP_MST = 1u << 15;
inline constexpr std::uint32_t DP_CAP_PANEL_REPLAY = 1u << 16;
inline constexpr std::uint32_t DP_CAP_UHBR10 = 1u << 17;
inline constexpr std::uint32_t DP_CAP_UHBR20 = 1u << 18;
inline constexpr std::uint32_t DP_CAP_UHBR13_5 = 1u << 19;
inline constexpr std::uint32_t DP_CAP_ALPM = 1u << 20;
inline constexpr std::uint32_t DP_CAP_TPS3 = 1u << 22;
inline constexpr std::uint32_t DP_CAP_BIT_23 = 1u << 23; // set in every DP_LOCAL_CAP
inline constexpr std::uint32_t DP_CAP_TPS4 = 1u << 24;
inline constexpr std::uint32_t DP_CAP_FEC_NOT_SUPPORTED = 1u << 25;
inline constexpr std::uint32_t DP_CAP_SECONDARY_SPLIT = 1u << 26;
inline constexpr std::uint32_t DP_CAP_LTTPR_NOT_SUPPORTED = 1u << 27;
inline constexpr std::uint32_t DP_CAP_BW_ALLOCATION = 1u << 28; // a DP IN adapter's DP_LOCAL_CAP only
inline constexpr std::uint32_t DP_CAP_DSC_NOT_SUPPORTED = 1u << 29;
inline constexpr std::uint32_t DP_COMMON_CAP_READ_DONE = 1u << 31; // a DP IN adapter's DP_COMMON_CAP only
// The lowest common capability: the smaller code, both supporting, either not supporting.
inline constexpr std::uint32_t DP_CAP_CODES[] = {DP_CAP_PROTOCOL_VERSION_MASK, DP_CAP_DPCD_REV_MASK,
                                                  DP_CAP_LINK_RATE_MASK, DP_CAP_LANE_COUNT_MASK};
inline constexpr std::uint32_t DP_CAP_SUPPORT_BITS = DP_CAP_MST | DP_CAP_PANEL_REPLAY | DP_CAP_UHBR10 |
                                                     DP_CAP_UHBR20 | DP_CAP_UHBR13_5 | DP_CAP_ALPM | DP_CAP_TPS3 |
                                                     DP_CAP_TPS4 | DP_CAP_SECONDARY_SPLIT;
inline constexpr std::uint32_t DP_CAP_NOT_SUPPORTED_BITS =
    DP_CAP_FEC_NOT_SUPPORTED | DP_CAP_LTTPR_NOT_SUPPORTED | DP_CAP_DSC_NOT_SUPPORTED;
// What DP_REMOTE_CAP keeps of a write: the fields of the layout (bits 16 to 21 only on a version 2 router).
inline constexpr std::uint32_t DP_REMOTE_CAP_FIELDS_V1 = 0x0000FFFF | DP_CAP_TPS3 | DP_CAP_TPS4 |
                                                         DP_CAP_NOT_SUPPORTED_BITS | DP_CAP_SECONDARY_SPLIT;
inline constexpr std::uint32_t DP_REMOTE_CAP_FIELDS_V2 =
    DP_REMOTE_CAP_FIELDS_V1 | DP_CAP_PANEL_REPLAY | DP_CAP_UHBR10 | DP_CAP_UHBR20 | DP_CAP_UHBR13_5 | DP_CAP_ALPM;

// DP_STATUS (DP IN) and DP_STATUS_CTRL (DP OUT).
inline constexpr std::uint16_t DP_STATUS = 6;
inline constexpr std::uint32_t DP_STATUS_LANE_COUNT_MASK = 0x00000007; // the number of lanes
inline constexpr std::uint32_t DP_STATUS_LINK_RATE_MASK = 0x00000F00;
inline constexpr std::uint32_t DP_STATUS_ALLOCATED_BW_MASK = 0xFF000000; // DP IN
inline constexpr std::uint32_t DP_STATUS_CTRL_CMHS = 1u << 25;          // DP OUT
inline constexpr std::uint32_t DP_STATUS_CTRL_UF = 1u << 26;            // DP OUT

// ADP_DP_CS_8 (DP IN): what the DP source asks.
inline constexpr std::uint16_t ADP_DP_CS_8 = 8;
inline constexpr std::uint32_t ADP_DP_CS_8_REQUESTED_BW_MASK = 0x000000FF;
inline constexpr std::uint32_t ADP_DP_CS_8_DPME = 1u << 30;
inline constexpr std::uint32_t ADP_DP_CS_8_DR = 1u << 31;

// IN_ADP_DP_CS_13 (version 2 routers).
inline constexpr std::uint16_t ADP_DP_CS_13 = 13;
inline constexpr std::uint32_t ADP_DP_CS_13_CL1_EXIT_TIME_MASK = 0x0000007E;


// Reset values.
inline constexpr std::uint32_t DP_VIDEO_HOPID = 9;
inline constexpr std::uint32_t DP_AUX_HOPID = 8;
inline constexpr std::uint32_t DP_PROTOCOL_VERSION_V1 = 4;
inline constexpr std::uint32_t DP_PROTOCOL_VERSION_V2 = 5;
inline constexpr std::uint32_t DP_PROTOCOL_VERSION_TBT3 = 3;

} // namespace fabric::regs
