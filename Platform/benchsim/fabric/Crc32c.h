#pragma once
// CRC-32C (Castagnoli, reflected polynomial 0x82F63B78, initial and final
// value all ones), which ends every control packet, big-endian.

#include <cstdint>
#include <span>

namespace fabric {

std::uint32_t Crc32c(std::span<const std::uint8_t> bytes);

} // namespace fabric
