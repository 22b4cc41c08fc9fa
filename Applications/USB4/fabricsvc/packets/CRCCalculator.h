#pragma once
// The CRC routines: the reflected CRC-32 of control packets and the DROM with
// the polynomial as a parameter, and a table-driven CRC of at most 8 bits.

#include <cstdint>

namespace CRCCalculator {

// CRC-32C (Castagnoli) in reflected form, the polynomial of control packets.
inline constexpr unsigned int CRC32C_POLYNOMIAL = 0x82F63B78;

// Reflected CRC-32, register starting at all ones and inverted at the end; 0 for no data.
// CRC-32C takes the processor's CRC instruction where there is one, or a table.
unsigned int calculateCRC32(unsigned char const* data, unsigned int length, unsigned int polynomial);
// The low bits of value in reverse order; higher bits are dropped.
unsigned int reflect(unsigned int value, unsigned char bits);
// Fills crcTable for a most-significant-bit-first CRC of width bits (8 is the useful width).
void crcInit(unsigned char width, unsigned char polynomial);
// A CRC of width bits over the table of the last crcInit.
unsigned int crcFast(unsigned char const* data, unsigned int length, unsigned char width, unsigned char finalXor,
                     unsigned char initialRemainder, bool reflectData, bool reflectRemainder);

// The CRC-32C paths, named so they can be measured apart.
unsigned int crc32cByTable(unsigned char const* data, unsigned int length);
// False where the processor lacks SSE4.2; the result is then the table's.
bool crc32cHasInstruction();
unsigned int crc32cByInstruction(unsigned char const* data, unsigned int length);

} // namespace CRCCalculator

// The table of crcInit and crcFast, shared by the process.
extern unsigned char crcTable[256];
