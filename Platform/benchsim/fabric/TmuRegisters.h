#pragma once
// The time management unit's registers: the router's TMU capability
// (TMU_RTR_CS_n) and each lane adapter's (TMU_ADP_CS_n), as offsets from the
// capability's header.

#include <cstdint>

#include "benchsim/fabric/ConfigSpace.h"

namespace fabric::regs {

inline constexpr std::uint16_t TMU_RTR_CS_0 = 0;
inline constexpr std::uint32_t TMU_RTR_CS_0_FREQ_WINDOW_MASK = 0x07FF0000;
inline constexpr std::uint32_t TMU_RTR_CS_0_TD = 1u << 27;
inline constexpr std::uint32_t TMU_RTR_CS_0_TSNS = 1u << 29; // time sync not supported
inline constexpr std::uint32_t TMU_RTR_CS_0_UCAP = 1u << 30; // uni-directional capable
inline constexpr std::uint32_t TMU_RTR_CS_0_IDE = 1u << 31;  // inter-domain enable
inline constexpr std::uint16_t TMU_RTR_CS_1 = 1; // local time, bits 31:0
inline constexpr std::uint16_t TMU_RTR_CS_2 = 2; // local time, bits 63:32
inline constexpr std::uint16_t TMU_RTR_CS_3 = 3;
inline constexpr std::uint32_t TMU_RTR_CS_3_LOCAL_TIME_HIGH_MASK = 0x0000FFFF; // bits 79:64
inline constexpr std::uint32_t TMU_RTR_CS_3_TS_PACKET_INTERVAL_MASK = 0xFFFF0000;
// The statistics the TMU computes, read-only: time offsets and the propagation delay 64 bits (two's
// complement, units of 2^-16 ns), frequency offsets 32 bits (two's complement, units of 2^-41), the
// computation time stamp 80 bits like the Local Time (bits 79:64 in CS_14 bits 15:0).
inline constexpr std::uint16_t TMU_RTR_CS_4 = 4;   // TimeOffsetFromHR
inline constexpr std::uint16_t TMU_RTR_CS_6 = 6;   // TimeOffsetFromDFP
inline constexpr std::uint16_t TMU_RTR_CS_8 = 8;   // FreqOffsetFromHR
inline constexpr std::uint16_t TMU_RTR_CS_9 = 9;   // FreqOffsetFromDFP
inline constexpr std::uint16_t TMU_RTR_CS_10 = 10; // propagation delay
inline constexpr std::uint16_t TMU_RTR_CS_12 = 12; // computation time stamp
inline constexpr std::uint16_t TMU_RTR_CS_14 = 14;
inline constexpr std::uint16_t TMU_RTR_CS_15 = 15;
inline constexpr std::uint32_t TMU_RTR_CS_15_FREQ_AVG_MASK = 0x0000003F;
inline constexpr std::uint32_t TMU_RTR_CS_15_DELAY_AVG_MASK = 0x00000FC0;
inline constexpr std::uint32_t TMU_RTR_CS_15_OFFSET_AVG_MASK = 0x0003F000;
inline constexpr std::uint32_t TMU_RTR_CS_15_ERROR_AVG_MASK = 0x00FC0000;
inline constexpr std::uint16_t TMU_RTR_CS_18 = 18;
inline constexpr std::uint32_t TMU_RTR_CS_18_DELTA_AVG_MASK = 0x00FF0000;
inline constexpr std::uint16_t TMU_RTR_CS_22 = 22; // post local time, 64 bits
inline constexpr std::uint16_t TMU_RTR_CS_24 = 24; // post time, 64 bits
inline constexpr std::uint16_t TMU_RTR_CS_25 = 25;
inline constexpr std::uint16_t kTmuRouterDwords = 26;

inline constexpr RegisterSpec kTmuRouterRegisters[] = {
    {"TMU_RTR_CS_0", TMU_RTR_CS_0, TMU_RTR_CS_0_FREQ_WINDOW_MASK | TMU_RTR_CS_0_TD | TMU_RTR_CS_0_IDE},
    {"TMU_RTR_CS_1", TMU_RTR_CS_1, 0},
    {"TMU_RTR_CS_2", TMU_RTR_CS_2, 0},
    {"TMU_RTR_CS_3", TMU_RTR_CS_3, TMU_RTR_CS_3_TS_PACKET_INTERVAL_MASK},
    {"TMU_RTR_CS_15", TMU_RTR_CS_15,
     TMU_RTR_CS_15_FREQ_AVG_MASK | TMU_RTR_CS_15_DELAY_AVG_MASK | TMU_RTR_CS_15_OFFSET_AVG_MASK |
         TMU_RTR_CS_15_ERROR_AVG_MASK},
    {"TMU_RTR_CS_18", TMU_RTR_CS_18, TMU_RTR_CS_18_DELTA_AVG_MASK},
    {"TMU_RTR_CS_22", TMU_RTR_CS_22, 0xFFFFFFFF},
    {"TMU_RTR_CS_23", 23, 0xFFFFFFFF},
    {"TMU_RTR_CS_24", TMU_RTR_CS_24, 0xFFFFFFFF},
    {"TMU_RTR_CS_25", TMU_RTR_CS_25, 0xFFFFFFFF},
};

inline constexpr std::uint16_t TMU_ADP_CS_0 = 0;
inline constexpr std::uint16_t TMU_ADP_CS_3 = 3;
inline constexpr std::uint32_t TMU_ADP_CS_3_UDM = 1u << 29;
inline constexpr std::uint32_t TMU_ADP_CS_3_IDTR = 1u << 30;
inline constexpr std::uint32_t TMU_ADP_CS_3_IDTI = 1u << 31;
// The time-sync counts of the port: TSNOS (CS_4) and time-sync packets (CS_5), received in bits 15:0,
// transmitted in bits 31:16.
inline constexpr std::uint16_t TMU_ADP_CS_4 = 4;
inline constexpr std::uint16_t TMU_ADP_CS_5 = 5;
inline constexpr std::uint32_t TMU_ADP_COUNT_RX_MASK = 0x0000FFFF;
inline constexpr std::uint32_t TMU_ADP_COUNT_TX_MASK = 0xFFFF0000;
inline constexpr std::uint16_t TMU_ADP_CS_6 = 6;
inline constexpr std::uint32_t TMU_ADP_CS_6_DTS = 1u << 1;
// First defined by USB4 2.0.
inline constexpr std::uint16_t TMU_ADP_CS_8 = 8;
inline constexpr std::uint32_t TMU_ADP_CS_8_REPLENISH_TIMEOUT_MASK = 0x00007FFF;
inline constexpr std::uint32_t TMU_ADP_CS_8_EUDM = 1u << 15;
inline constexpr std::uint32_t TMU_ADP_CS_8_REPLENISH_THRESHOLD_MASK = 0x03FF0000;
inline constexpr std::uint16_t TMU_ADP_CS_9 = 9;
inline constexpr std::uint32_t TMU_ADP_CS_9_REPLENISH_N_MASK = 0x000000FF;
inline constexpr std::uint32_t TMU_ADP_CS_9_DIRSWITCH_N_MASK = 0x0000FF00;
inline constexpr std::uint32_t TMU_ADP_CS_9_ADAPTER_TS_INTERVAL_MASK = 0xFFFF0000;
inline constexpr std::uint16_t kTmuAdapterDwordsV1 = 8;
inline constexpr std::uint16_t kTmuAdapterDwordsV2 = 10;

inline constexpr RegisterSpec kTmuAdapterRegisters[] = {
    {"TMU_ADP_CS_0", TMU_ADP_CS_0, 0},
    {"TMU_ADP_CS_3", TMU_ADP_CS_3, TMU_ADP_CS_3_UDM | TMU_ADP_CS_3_IDTR | TMU_ADP_CS_3_IDTI},
    {"TMU_ADP_CS_6", TMU_ADP_CS_6, TMU_ADP_CS_6_DTS},
};
inline constexpr RegisterSpec kTmuAdapterRegistersV2[] = {
    {"TMU_ADP_CS_8", TMU_ADP_CS_8,
     TMU_ADP_CS_8_REPLENISH_TIMEOUT_MASK | TMU_ADP_CS_8_EUDM | TMU_ADP_CS_8_REPLENISH_THRESHOLD_MASK},
    {"TMU_ADP_CS_9", TMU_ADP_CS_9,
     TMU_ADP_CS_9_REPLENISH_N_MASK | TMU_ADP_CS_9_DIRSWITCH_N_MASK | TMU_ADP_CS_9_ADAPTER_TS_INTERVAL_MASK},
};

} // namespace fabric::regs
