#pragma once
// What every layer of PCI configuration access knows of a function's
// configuration space.

#include <cstdint>

namespace pci_config {

// The extended configuration space of a PCI Express function.
inline constexpr std::uint32_t kSize = 4096;

// Dword 0: vendor identifier in bits 15:0, device identifier in bits 31:16.
inline constexpr std::uint32_t kVendorIdMask = 0x0000FFFF;
inline constexpr unsigned kDeviceIdShift = 16;

// What dword 0 of a location without a function reads.
inline constexpr std::uint32_t kNoFunction = 0xFFFFFFFF;

constexpr std::uint16_t DeviceIdOf(std::uint32_t dword0) noexcept
{
    return static_cast<std::uint16_t>(dword0 >> kDeviceIdShift);
}

// Whether length bytes at offset stay inside the space; the sum is taken in
// 64 bits, so a caller's large offset cannot wrap into it.
constexpr bool Fits(std::uint64_t offset, std::uint64_t length) noexcept
{
    return offset + length <= kSize;
}

// Byte offset of a dword index, or kSize (which never fits) when the offset
// would pass the space or overflow 32 bits.
constexpr std::uint32_t DwordOffset(std::uint32_t dwordIndex) noexcept
{
    return dwordIndex < kSize / 4 ? dwordIndex * 4 : kSize;
}

} // namespace pci_config
