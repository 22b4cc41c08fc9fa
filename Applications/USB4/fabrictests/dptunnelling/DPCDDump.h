#pragma once
// The dump of a DP IN adapter's tunnel-specific DPCD registers (0xE0000 to
// 0xE008F) as a DP reference source saves it: a ".hex" dump (an address line
// "0x000E0000:" then lines of hexadecimal bytes), a ".csv" table (decimal
// address, then the bytes from it) or a ".txt" console log of the M42D
// ("[0xE0000] 0x12", one register a line). The format goes by the file name's
// extension, case counting. Bad input throws ZelRunTimeException naming the
// line and what is wrong with it.
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string_view>
#include <vector>

inline constexpr std::uint32_t kDPCDTunnelFirst = 0xE0000;
inline constexpr std::size_t kDPCDTunnelBytes = 144; // 0xE0000 to 0xE008F
// Longer lines end the reading.
inline constexpr std::size_t kDPCDDumpLineLimit = 255;

// The bytes collected from the dump until its end, a line too long or 144 bytes or more; the
// caller checks the count. `extension` is ".hex", ".csv" or ".txt" (anything else throws at
// the first line).
std::vector<std::uint8_t> ReadDPCDDump(std::istream& in, std::string_view extension);
