#pragma once
// The USB3 Gen T adapter capability (ID 4 on a USB3 Gen T adapter), dwords from its start: two
// of its own, then two for each of its Gen T ports. A downstream adapter's Gen T port names the
// USB3 host controller and the port of it that it stands for.

#include <cstdint>

namespace fabric::regs {

inline constexpr std::uint16_t ADP_USB3_GT_CS_0 = 0;
inline constexpr std::uint32_t ADP_USB3_GT_CS_0_PORT_COUNT_MASK = 0x007F0000;
// Gen X Adapter Coupled.
inline constexpr std::uint32_t ADP_USB3_GT_CS_0_XAC = 1u << 23;

inline constexpr std::uint16_t ADP_USB3_GT_CS_1 = 1;
inline constexpr std::uint32_t ADP_USB3_GT_CS_1_BUNDLE_WEIGHT_MASK = 0x000000FF;

// Gen T port p's two dwords start at ADP_USB3_GT_PORTS + ADP_USB3_GT_PORT_DWORDS * p.
inline constexpr std::uint16_t ADP_USB3_GT_PORTS = 2;
inline constexpr std::uint16_t ADP_USB3_GT_PORT_DWORDS = 2;

inline constexpr std::uint16_t ADP_USB3_GT_PORT_CS_0 = 0;
inline constexpr std::uint32_t ADP_USB3_GT_PORT_CS_0_PLS_MASK = 0x0000000F;
inline constexpr std::uint32_t ADP_USB3_GT_PORT_CS_0_MAX_TX_RATE_MASK = 0x00000070;
inline constexpr std::uint32_t ADP_USB3_GT_PORT_CS_0_MAX_RX_RATE_MASK = 0x00000380;
inline constexpr std::uint32_t ADP_USB3_GT_PORT_CS_0_HC_INDEX_MASK = 0x00003C00;
inline constexpr std::uint32_t ADP_USB3_GT_PORT_CS_0_PORT_NUMBER_MASK = 0x003FC000;

inline constexpr std::uint16_t ADP_USB3_GT_PORT_CS_1 = 1;
inline constexpr std::uint32_t ADP_USB3_GT_PORT_CS_1_ACTIVE_TX_RATE_MASK = 0x00000007;
inline constexpr std::uint32_t ADP_USB3_GT_PORT_CS_1_ACTIVE_RX_RATE_MASK = 0x00000038;
// Gen T Port Not Available.
inline constexpr std::uint32_t ADP_USB3_GT_PORT_CS_1_PNA = 1u << 6;
inline constexpr std::uint32_t ADP_USB3_GT_PORT_CS_1_U2CL2_ENABLE = 1u << 7;
// Link Commands Aggregation Enable.
inline constexpr std::uint32_t ADP_USB3_GT_PORT_CS_1_LCAE = 1u << 8;
inline constexpr std::uint32_t ADP_USB3_GT_PORT_CS_1_VALID = 1u << 30;
inline constexpr std::uint32_t ADP_USB3_GT_PORT_CS_1_PATH_ENABLE = 1u << 31;
// What the connection manager sets; the rest is the port's own.
inline constexpr std::uint32_t ADP_USB3_GT_PORT_CS_1_WRITABLE = ADP_USB3_GT_PORT_CS_1_U2CL2_ENABLE |
                                                                ADP_USB3_GT_PORT_CS_1_LCAE |
                                                                ADP_USB3_GT_PORT_CS_1_VALID |
                                                                ADP_USB3_GT_PORT_CS_1_PATH_ENABLE;

// Port Link State: RxDetect, a port no link partner has answered.
inline constexpr std::uint32_t GEN_T_PLS_RX_DETECT = 5;
// The link rates' codes: 2 40 Gbps, 3 80 Gbps, 4 120 Gbps (the active rates: 0, no link).

} // namespace fabric::regs
