#include "benchsim/fabric/Crc32c.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <nmmintrin.h>
#endif

namespace fabric {

namespace {

constexpr std::uint32_t kPolynomial = 0x82F63B78;

constexpr std::array<std::uint32_t, 256> MakeTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) ? (value >> 1) ^ kPolynomial : value >> 1;
        table[i] = value;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kTable = MakeTable();

std::uint32_t ByTable(std::uint32_t crc, std::span<const std::uint8_t> bytes)
{
    for (std::uint8_t byte : bytes)
        crc = kTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    return crc;
}

#if defined(__x86_64__)
// The processor's own CRC-32C instruction, eight bytes a step: data frames are checked at every
// crossing, and the table costs a lookup a byte.
__attribute__((target("sse4.2"))) std::uint32_t ByInstruction(std::uint32_t crc, std::span<const std::uint8_t> bytes)
{
    const std::uint8_t* at = bytes.data();
    std::size_t left = bytes.size();
    std::uint64_t wide = crc;
    for (; left >= 8; at += 8, left -= 8) {
        std::uint64_t chunk;
        std::memcpy(&chunk, at, 8);
        wide = _mm_crc32_u64(wide, chunk);
    }
    crc = static_cast<std::uint32_t>(wide);
    for (; left > 0; ++at, --left)
        crc = _mm_crc32_u8(crc, *at);
    return crc;
}

bool HasInstruction()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("sse4.2") != 0;
    }();
    return has;
}
#endif

} // namespace

std::uint32_t Crc32c(std::span<const std::uint8_t> bytes)
{
#if defined(__x86_64__)
    if (HasInstruction())
        return ~ByInstruction(0xFFFFFFFF, bytes);
#endif
    return ~ByTable(0xFFFFFFFF, bytes);
}

} // namespace fabric
