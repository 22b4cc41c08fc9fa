#pragma once
// The TMU capabilities as the time-synchronisation engine uses them: the
// router's (TMU_RTR_CS_n, router configuration space) and a lane adapter's
// (TMU_ADP_CS_n, adapter configuration space). Offsets are dwords from the
// capability's header; a field is its shift and width.
#include "fabricsvc/common/BitField.h"

#include <cstdint>

namespace tmuregs {

inline constexpr char const* kRouterSpace = "DEVICE";
inline constexpr char const* kAdapterSpace = "PORT";
inline constexpr unsigned char kRouterAdapter = 0;
// Dword 1 of either space: the first capability's offset, and in the router's the upstream adapter.
inline constexpr unsigned short CS_1 = 1;
inline constexpr BitField kFirstCapability{0, 8};
inline constexpr BitField kUpstreamAdapter{8, 6};

inline constexpr unsigned short TMU_RTR_CS_0 = 0;
inline constexpr BitField kFreqMeasWindow{16, 11};
inline constexpr BitField kTimeDisruption = Bit(27);
inline constexpr BitField kTSNS = Bit(29);
inline constexpr BitField kUCAP = Bit(30);
inline constexpr BitField kIDE = Bit(31);
inline constexpr unsigned short TMU_RTR_CS_1 = 1; // local time bits 31:0, then 63:32 and 79:64
inline constexpr unsigned short TMU_RTR_CS_3 = 3;
inline constexpr BitField kTimeHigh{0, 16}; // bits 79:64 of an 80-bit time
inline constexpr BitField kTSPacketInterval{16, 16};
inline constexpr unsigned short TMU_RTR_CS_4 = 4;   // TimeOffsetFromHR, 64 bits
inline constexpr unsigned short TMU_RTR_CS_6 = 6;   // TimeOffsetFromDFP, 64 bits
inline constexpr unsigned short TMU_RTR_CS_8 = 8;   // FreqOffsetFromHR
inline constexpr unsigned short TMU_RTR_CS_9 = 9;   // FreqOffsetFromDFP
inline constexpr unsigned short TMU_RTR_CS_10 = 10; // propagation delay, 64 bits
inline constexpr unsigned short TMU_RTR_CS_12 = 12; // computation time stamp, 80 bits
inline constexpr unsigned short TMU_RTR_CS_15 = 15;
inline constexpr BitField kFreqAvgConst{0, 6};
inline constexpr BitField kDelayAvgConst{6, 6};
inline constexpr BitField kOffsetAvgConst{12, 6};
inline constexpr BitField kErrorAvgConst{18, 6};
inline constexpr std::uint32_t kAllFiltersMask = 0x00FFFFFF;
inline constexpr unsigned short TMU_RTR_CS_16 = 16; // inter-domain computation time stamp, 80 bits
inline constexpr unsigned short TMU_RTR_CS_18 = 18;
inline constexpr BitField kDeltaAvgConst{16, 8};
inline constexpr unsigned short TMU_RTR_CS_19 = 19; // TimeOffsetFromInterDomainHR, 64 bits
inline constexpr unsigned short TMU_RTR_CS_21 = 21; // FreqOffsetFromInterDomainHR
inline constexpr unsigned short TMU_RTR_CS_22 = 22; // Post Local Time, 64 bits
inline constexpr unsigned short TMU_RTR_CS_24 = 24; // Post Time, 64 bits
inline constexpr unsigned short TMU_RTR_CS_25 = 25;
// Written into Post Time's high dword between its low and its real high dword.
inline constexpr std::uint32_t kPostTimeHighFence = 0xFFFFFFFF;

inline constexpr unsigned short TMU_ADP_CS_3 = 3;
inline constexpr BitField kUDM = Bit(29);
inline constexpr BitField kIDTR = Bit(30);
inline constexpr BitField kIDTI = Bit(31);
inline constexpr unsigned short TMU_ADP_CS_4 = 4; // TSNOS counts
inline constexpr unsigned short TMU_ADP_CS_5 = 5; // time-sync packet counts
inline constexpr BitField kReceivedCount{0, 16};
inline constexpr BitField kTransmittedCount{16, 16};
inline constexpr unsigned short TMU_ADP_CS_6 = 6;
inline constexpr BitField kDTS = Bit(1);
inline constexpr unsigned short TMU_ADP_CS_8 = 8;
inline constexpr BitField kReplenishTimeout{0, 15};
inline constexpr BitField kEUDM = Bit(15);
inline constexpr BitField kReplenishThreshold{16, 10};
inline constexpr unsigned short TMU_ADP_CS_9 = 9;
inline constexpr BitField kReplenishN{0, 8};
inline constexpr BitField kDirSwitchN{8, 8};
inline constexpr BitField kAdapterTimeSyncInterval{16, 16};

inline constexpr std::uint32_t kWholeDword = 0xFFFFFFFF;

} // namespace tmuregs
