#pragma once
// The router operation registers of the router configuration space ("DEVICE")
// and the fields of the command and metadata dwords, shared by the operation,
// DROM and capability code of CRouterAccess.
#include <cstdint>

namespace rop {

inline constexpr const char* kSpace = "DEVICE";
inline constexpr std::uint8_t ROUTER_CS_DATA = 9; // 16 data dwords, 9 to 24
inline constexpr std::uint8_t kDataDwords = 16;
inline constexpr std::uint8_t ROUTER_CS_25 = 25; // metadata
inline constexpr std::uint8_t ROUTER_CS_26 = 26; // command

inline constexpr std::uint32_t COMMAND_OPCODE_MASK = 0xFFFF;
inline constexpr unsigned COMMAND_STATUS_SHIFT = 24;
inline constexpr std::uint32_t COMMAND_STATUS_MASK = 0x3F;
inline constexpr std::uint32_t COMMAND_ONS = 1u << 30;
inline constexpr std::uint32_t COMMAND_VALID = 1u << 31;

constexpr std::uint8_t Status(std::uint32_t command)
{
    return static_cast<std::uint8_t>((command >> COMMAND_STATUS_SHIFT) & COMMAND_STATUS_MASK);
}
constexpr bool NotSupported(std::uint32_t command) { return (command & COMMAND_ONS) != 0; }

// DROM Read metadata: the dword index and the dword count.
inline constexpr unsigned DROM_INDEX_SHIFT = 2;
inline constexpr std::uint32_t DROM_INDEX_MASK = 0x7FFC;
inline constexpr unsigned DROM_COUNT_SHIFT = 15;
inline constexpr std::uint32_t DROM_COUNT_MASK = 0xF8000;

constexpr std::uint32_t DromMetadata(std::uint32_t index, std::uint32_t count)
{
    return ((index << DROM_INDEX_SHIFT) & DROM_INDEX_MASK) | ((count << DROM_COUNT_SHIFT) & DROM_COUNT_MASK);
}
constexpr std::uint32_t DromCount(std::uint32_t metadata) { return (metadata & DROM_COUNT_MASK) >> DROM_COUNT_SHIFT; }
constexpr std::uint32_t DromIndex(std::uint32_t metadata) { return (metadata & DROM_INDEX_MASK) >> DROM_INDEX_SHIFT; }

} // namespace rop
