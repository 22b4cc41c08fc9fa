#pragma once
// The tunnel-specific DPCD registers of a DP IN adapter (0xE0000 to 0xE008F)
// as its DPTX reads them over AUX: the adapter's identity, DP tunnelling
// support, its number, the connection manager's ID, its router's topology ID,
// and in bandwidth allocation mode what the connection manager wrote
// (Group_ID, granularity, estimated and allocated bandwidth), the NRD link
// rate and lane count, CL1 exit time and the common capability's channel
// codings. The operator's DP reference source saves them in the formats of
// its instruments: a UCD-500 ".hex" dump, an M42D ".txt" console log, a
// ".csv" table.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "groundwork/Clock.h"

class FaultSwitch;

namespace fabric {

class DpPort;

extern const FaultSwitch kDpcdAdapterInfoWrong;
extern const FaultSwitch kDpcdTunnelingSupportClear;
extern const FaultSwitch kDpcdDriverBwMismatch;
extern const FaultSwitch kDpcdCl1ExitTimeLost;

inline constexpr std::uint32_t kDpcdTunnelFirst = 0xE0000;
inline constexpr std::size_t kDpcdTunnelBytes = 144;

using DpcdImage = std::array<std::uint8_t, kDpcdTunnelBytes>;

DpcdImage TunnelDpcd(const DpPort& dpIn, Clock::time_point now);
// The image as a file of the format ("hex", "txt" or "csv"); std::invalid_argument for another.
std::string DpcdDumpText(const DpcdImage& image, std::string_view format);

} // namespace fabric
