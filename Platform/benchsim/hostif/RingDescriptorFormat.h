#pragma once
// The 16-byte ring descriptor as the host interface reads it from DMA memory:
// the data buffer's physical address in bytes 0-7, then the control word,
// then a reserved word, all little-endian.

#include <cstdint>
#include <span>

#include "groundwork/ByteOrder.h"
#include "benchsim/RegisterFields.h"

namespace hostif {

inline constexpr std::uint32_t kDescriptorSize = 16;
inline constexpr std::uint32_t kMaxDataLength = 4096;

// Control word (bytes 8-11).
inline constexpr std::uint32_t DESC_DATA_LENGTH_MASK = 0x00000FFF; // 4096 is stored as 0
inline constexpr std::uint32_t DESC_EOF_PDF_MASK = 0x0000F000;
inline constexpr std::uint32_t DESC_SOF_PDF_MASK = 0x000F0000;
inline constexpr std::uint32_t DESC_CRC_ERROR = 1u << 20;
inline constexpr std::uint32_t DESC_DONE = 1u << 21;
// Written by software as Request Status; a receive ring writes it back as Buffer Overflow.
inline constexpr std::uint32_t DESC_REQUEST_STATUS = 1u << 22;
inline constexpr std::uint32_t DESC_BUFFER_OVERFLOW = 1u << 22;
inline constexpr std::uint32_t DESC_INTERRUPT_ENABLE = 1u << 23;
inline constexpr std::uint32_t DESC_OFFSET_MASK = 0xFF000000;

struct RingDescriptor {
    std::uint64_t address = 0;
    std::uint32_t control = 0;
    std::uint32_t reserved = 0;

    static RingDescriptor From(std::span<const std::uint8_t, kDescriptorSize> bytes)
    {
        return {byteorder::GetLe<std::uint64_t>(bytes.data()), byteorder::GetLe<std::uint32_t>(bytes.data() + 8),
                byteorder::GetLe<std::uint32_t>(bytes.data() + 12)};
    }
    void to(std::span<std::uint8_t, kDescriptorSize> bytes) const
    {
        byteorder::PutLe(bytes.data(), address);
        byteorder::PutLe(bytes.data() + 8, control);
        byteorder::PutLe(bytes.data() + 12, reserved);
    }

    std::uint32_t dataLength() const
    {
        const std::uint32_t length = fields::Get(control, DESC_DATA_LENGTH_MASK);
        return length == 0 ? kMaxDataLength : length;
    }
    std::uint32_t offset() const { return fields::Get(control, DESC_OFFSET_MASK); }
    std::uint8_t sofPdf() const { return static_cast<std::uint8_t>(fields::Get(control, DESC_SOF_PDF_MASK)); }
    std::uint8_t eofPdf() const { return static_cast<std::uint8_t>(fields::Get(control, DESC_EOF_PDF_MASK)); }
    bool flag(std::uint32_t bit) const { return (control & bit) != 0; }
};

// The length field's encoding of a byte count from 1 to 4096.
constexpr std::uint32_t EncodedDataLength(std::uint32_t bytes)
{
    return bytes == kMaxDataLength ? 0 : bytes;
}

} // namespace hostif
