#pragma once
// The time management unit's registers as offsets from the TMU capability's
// header: the router's (TMU_RTR_CS_n) and a lane adapter's (TMU_ADP_CS_n).

#include "fabricsvc/common/BitField.h"

namespace cmregs {

inline constexpr unsigned short TMU_RTR_CS_0 = 0;
inline constexpr BitField TMU_RTR_CS_0_FREQ_WINDOW{16, 11};
inline constexpr BitField TMU_RTR_CS_0_TD = Bit(27);
// Set: enumeration leaves the router's time sync alone.
inline constexpr BitField TMU_RTR_CS_0_BIT29 = Bit(29);
inline constexpr unsigned short TMU_RTR_CS_1 = 1; // local time, three dwords from here
inline constexpr unsigned short TMU_RTR_CS_3 = 3;
inline constexpr BitField TMU_RTR_CS_3_LOCAL_TIME_HIGH{0, 16};
inline constexpr BitField TMU_RTR_CS_3_TS_PACKET_INTERVAL{16, 16};
inline constexpr unsigned short TMU_RTR_CS_15 = 15;
// The four averaging constants, 6 bits each from bit 0.
inline constexpr BitField TMU_RTR_CS_15_AVG_CONSTANTS[] = {{0, 6}, {6, 6}, {12, 6}, {18, 6}};
inline constexpr unsigned short TMU_RTR_CS_22 = 22; // post local time, 64 bits
inline constexpr unsigned short TMU_RTR_CS_24 = 24; // post time, 64 bits
inline constexpr unsigned short TMU_RTR_CS_25 = 25;

inline constexpr unsigned short TMU_ADP_CS_3 = 3;
inline constexpr BitField TMU_ADP_CS_3_UDM = Bit(29);
inline constexpr BitField TMU_ADP_CS_3_IDTR = Bit(30);
inline constexpr BitField TMU_ADP_CS_3_IDTI = Bit(31);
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
