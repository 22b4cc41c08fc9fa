#pragma once
// The time management unit's registers as offsets from the TMU capability's
// header: the router's (TMU_RTR_CS_n) and a lane adapter's (TMU_ADP_CS_n), for
// the connection manager and the time-synchronisation tests.

#include "fabricsvc/common/BitField.h"

namespace cmregs {

inline constexpr unsigned short TMU_RTR_CS_0 = 0;
inline constexpr BitField TMU_RTR_CS_0_FREQ_WINDOW{16, 11};
inline constexpr BitField TMU_RTR_CS_0_TD = Bit(27);
// Time sync not supported: enumeration leaves such a router's time sync alone.
inline constexpr BitField TMU_RTR_CS_0_TSNS = Bit(29);
inline constexpr BitField TMU_RTR_CS_0_UCAP = Bit(30); // uni-directional capable
inline constexpr BitField TMU_RTR_CS_0_IDE = Bit(31);  // inter-domain enable
inline constexpr unsigned short TMU_RTR_CS_1 = 1; // local time, three dwords from here
inline constexpr unsigned short TMU_RTR_CS_3 = 3;
// Bits 79:64 of an 80-bit time (the local time here, the computation time stamps in CS_14 and CS_18).
inline constexpr BitField TMU_RTR_CS_3_LOCAL_TIME_HIGH{0, 16};
inline constexpr BitField TMU_RTR_CS_3_TS_PACKET_INTERVAL{16, 16};
// The statistics the TMU computes: time offsets and the propagation delay are 64 bits,
// computation time stamps 80 bits, frequency offsets 32 bits.
inline constexpr unsigned short TMU_RTR_CS_4 = 4;   // TimeOffsetFromHR
inline constexpr unsigned short TMU_RTR_CS_6 = 6;   // TimeOffsetFromDFP
inline constexpr unsigned short TMU_RTR_CS_8 = 8;   // FreqOffsetFromHR
inline constexpr unsigned short TMU_RTR_CS_9 = 9;   // FreqOffsetFromDFP
inline constexpr unsigned short TMU_RTR_CS_10 = 10; // propagation delay
inline constexpr unsigned short TMU_RTR_CS_12 = 12; // computation time stamp
inline constexpr unsigned short TMU_RTR_CS_15 = 15;
// The four averaging constants, 6 bits each from bit 0: frequency, delay, offset, error.
inline constexpr BitField TMU_RTR_CS_15_AVG_CONSTANTS[] = {{0, 6}, {6, 6}, {12, 6}, {18, 6}};
inline constexpr unsigned short TMU_RTR_CS_16 = 16; // inter-domain computation time stamp
inline constexpr unsigned short TMU_RTR_CS_18 = 18;
inline constexpr BitField TMU_RTR_CS_18_DELTA_AVG_CONST{16, 8};
inline constexpr unsigned short TMU_RTR_CS_19 = 19; // TimeOffsetFromInterDomainHR
inline constexpr unsigned short TMU_RTR_CS_21 = 21; // FreqOffsetFromInterDomainHR
inline constexpr unsigned short TMU_RTR_CS_22 = 22; // post local time, 64 bits
inline constexpr unsigned short TMU_RTR_CS_24 = 24; // post time, 64 bits
inline constexpr unsigned short TMU_RTR_CS_25 = 25;

inline constexpr unsigned short TMU_ADP_CS_3 = 3;
inline constexpr BitField TMU_ADP_CS_3_UDM = Bit(29);
inline constexpr BitField TMU_ADP_CS_3_IDTR = Bit(30);
inline constexpr BitField TMU_ADP_CS_3_IDTI = Bit(31);
// The received and transmitted counts of TSNOS (CS_4) and of time-sync packets (CS_5).
inline constexpr unsigned short TMU_ADP_CS_4 = 4;
inline constexpr unsigned short TMU_ADP_CS_5 = 5;
inline constexpr BitField TMU_ADP_COUNT_RECEIVED{0, 16};
inline constexpr BitField TMU_ADP_COUNT_TRANSMITTED{16, 16};
inline constexpr unsigned short TMU_ADP_CS_6 = 6;
inline constexpr BitField TMU_ADP_CS_6_DTS = Bit(1);
inline constexpr unsigned short TMU_ADP_CS_8 = 8;
inline constexpr BitField TMU_ADP_CS_8_REPLENISH_TIMEOUT{0, 15};
inline constexpr BitField TMU_ADP_CS_8_EUDM = Bit(15);
inline constexpr BitField TMU_ADP_CS_8_REPLENISH_THRESHOLD{16, 10};
inline constexpr unsigned short TMU_ADP_CS_9 = 9;
inline constexpr BitField TMU_ADP_CS_9_REPLENISH_N{0, 8};
inline constexpr BitField TMU_ADP_CS_9_DIRSWITCH_N{8, 8};
inline constexpr BitField TMU_ADP_CS_9_ADAPTER_TS_INTERVAL{16, 16};

} // namespace cmregs
