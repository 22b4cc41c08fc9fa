#include "fabricsvc/packets/CRCCalculator.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <nmmintrin.h>
#define FABRICSVC_HAVE_SSE42_PATH 1
#endif

unsigned char crcTable[256] = {};

namespace {

// Slicing by eight: table k gives the CRC of a byte followed by k zero bytes.
using SliceTables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr SliceTables MakeCrc32cTables()
{
    SliceTables tables{};
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
        std::uint32_t crc = byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) != 0 ? (crc >> 1) ^ CRCCalculator::CRC32C_POLYNOMIAL : crc >> 1;
        tables[0][byte] = crc;
    }
    for (std::uint32_t byte = 0; byte < 256; ++byte)
        for (int k = 1; k < 8; ++k)
            tables[k][byte] = (tables[k - 1][byte] >> 8) ^ tables[0][tables[k - 1][byte] & 0xFF];
    return tables;
}

constexpr SliceTables kCrc32cTables = MakeCrc32cTables();

std::uint64_t Load64(unsigned char const* p)
{
    std::uint64_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

std::uint32_t UpdateByTable(std::uint32_t crc, unsigned char const* data, unsigned int length)
{
    auto const& t = kCrc32cTables;
    while (length >= 8) {
        // The slicing step reads the eight bytes in little-endian order.
        const std::uint64_t word = Load64(data) ^ crc;
        crc = t[7][word & 0xFF] ^ t[6][(word >> 8) & 0xFF] ^ t[5][(word >> 16) & 0xFF] ^ t[4][(word >> 24) & 0xFF]
              ^ t[3][(word >> 32) & 0xFF] ^ t[2][(word >> 40) & 0xFF] ^ t[1][(word >> 48) & 0xFF]
              ^ t[0][word >> 56];
        data += 8;
        length -= 8;
    }
    while (length-- > 0)
        crc = (crc >> 8) ^ t[0][(crc ^ *data++) & 0xFF];
    return crc;
}

#ifdef FABRICSVC_HAVE_SSE42_PATH
__attribute__((target("sse4.2"))) std::uint32_t UpdateByInstruction(std::uint32_t crc, unsigned char const* data,
                                                                     unsigned int length)
{
    std::uint64_t crc64 = crc;
    while (length >= 8) {
        crc64 = _mm_crc32_u64(crc64, Load64(data));
        data += 8;
        length -= 8;
    }
    crc = static_cast<std::uint32_t>(crc64);
    while (length-- > 0)
        crc = _mm_crc32_u8(crc, *data++);
    return crc;
}

bool DetectInstruction()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse4.2") != 0;
}
#endif

const bool kHasInstruction =
#ifdef FABRICSVC_HAVE_SSE42_PATH
    DetectInstruction();
#else
    false;
#endif

std::uint32_t UpdateBitwise(std::uint32_t crc, unsigned char const* data, unsigned int length,
                            unsigned int polynomial)
{
    for (unsigned int i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) != 0 ? (crc >> 1) ^ polynomial : crc >> 1;
    }
    return crc;
}

} // namespace

namespace CRCCalculator {

unsigned int crc32cByTable(unsigned char const* data, unsigned int length)
{
    if (length == 0)
        return 0;
    return ~UpdateByTable(0xFFFFFFFFu, data, length);
}

bool crc32cHasInstruction() { return kHasInstruction; }

unsigned int crc32cByInstruction(unsigned char const* data, unsigned int length)
{
    if (length == 0)
        return 0;
#ifdef FABRICSVC_HAVE_SSE42_PATH
    if (kHasInstruction)
        return ~UpdateByInstruction(0xFFFFFFFFu, data, length);
#endif
    return crc32cByTable(data, length);
}

unsigned int calculateCRC32(unsigned char const* data, unsigned int length, unsigned int polynomial)
{
    if (length == 0)
        return 0;
    if (polynomial == CRC32C_POLYNOMIAL)
        return crc32cByInstruction(data, length);
    return ~UpdateBitwise(0xFFFFFFFFu, data, length, polynomial);
}

unsigned int reflect(unsigned int value, unsigned char bits)
{
    const unsigned int count = bits > 32 ? 32u : bits;
    unsigned int result = 0;
    for (unsigned int i = 0; i < count; ++i)
        if ((value >> i) & 1u)
            result |= 1u << (count - 1 - i);
    return result;
}

void crcInit(unsigned char width, unsigned char polynomial)
{
    // Only width 8 makes a useful table; other widths give zeros, as the 8-bit arithmetic does.
    const std::uint8_t topBit = width == 8 ? 0x80 : 0;
    for (unsigned int dividend = 0; dividend < 256; ++dividend) {
        std::uint8_t remainder = width == 8 ? std::uint8_t(dividend) : 0;
        for (int bit = 0; bit < 8; ++bit) {
            const bool top = (remainder & topBit) != 0;
            remainder = std::uint8_t(remainder << 1);
            if (top)
                remainder ^= polynomial;
        }
        crcTable[dividend] = remainder;
    }
}

unsigned int crcFast(unsigned char const* data, unsigned int length, unsigned char width, unsigned char finalXor,
                     unsigned char initialRemainder, bool reflectData, bool reflectRemainder)
{
    // Below width 8 there is nothing to shift; above it the shift would leave the 8-bit remainder.
    const unsigned int shift = width > 8 ? width - 8u : 0u;
    std::uint8_t remainder = initialRemainder;
    for (unsigned int i = 0; i < length; ++i) {
        const std::uint8_t byte = reflectData ? std::uint8_t(reflect(data[i], 8)) : data[i];
        const unsigned int index = shift < 8 ? ((remainder >> shift) ^ byte) & 0xFFu : byte;
        remainder = crcTable[index];
    }
    const unsigned int result = reflectRemainder ? reflect(remainder, width) : remainder;
    return result ^ finalXor;
}

} // namespace CRCCalculator
