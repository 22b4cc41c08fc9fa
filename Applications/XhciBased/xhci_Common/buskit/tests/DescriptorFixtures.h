#pragma once
// Descriptor byte tables shared by the descriptor tests. Tests copy them into
// exactly sized heap buffers, so an over-read trips AddressSanitizer.
#include "buskit/DescriptorRange.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace fixtures {

using Bytes = std::vector<uint8_t>;

inline Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

inline CDescriptorRange RangeOf(Bytes& bytes)
{
    return CDescriptorRange(bytes.data(), static_cast<unsigned short>(bytes.size()));
}

inline Bytes Config(uint8_t interfaces = 1) { return {0x09, 0x02, 0x00, 0x00, interfaces, 0x01, 0x00, 0x80, 0x32}; }
inline Bytes Interface(uint8_t number, uint8_t alternate, uint8_t cls = 0x0E, uint8_t subclass = 0x01,
                       uint8_t protocol = 0x00)
{
    return {0x09, 0x04, number, alternate, 0x01, cls, subclass, protocol, 0x00};
}
inline Bytes Endpoint(uint8_t address = 0x81, uint8_t attributes = 0x03, uint16_t maxPacket = 0x0040,
                      uint8_t interval = 4)
{
    return {0x07, 0x05, address, attributes, static_cast<uint8_t>(maxPacket), static_cast<uint8_t>(maxPacket >> 8),
            interval};
}
inline Bytes Association(uint8_t first, uint8_t count)
{
    return {0x08, 0x0B, first, count, 0x0E, 0x03, 0x00, 0x00};
}
inline Bytes Bos(uint8_t capabilities) { return {0x05, 0x0F, 0x00, 0x00, capabilities}; }
inline Bytes Usb20Extension() { return {0x07, 0x10, 0x02, 0x06, 0x00, 0x00, 0x00}; }
inline Bytes SuperSpeed(uint16_t speeds = 0x000E)
{
    return {0x0A, 0x10, 0x03, 0x00, static_cast<uint8_t>(speeds), static_cast<uint8_t>(speeds >> 8), 0x01, 0x04,
            0xE7, 0x00};
}

// Interface 0 with an association over interfaces 0 and 1 (alternate settings
// 0 and 1 on interface 0), then interface 2 on its own.
//   config | IAD(0,2) | if0/0 ep | if0/1 ep | if1/0 ep | if2/0
inline Bytes ConformingConfig()
{
    return Join({Config(3), Association(0, 2), Interface(0, 0), Endpoint(0x81), Interface(0, 1), Endpoint(0x81),
                 Interface(1, 0), Endpoint(0x82, 0x02, 0x0200, 0), Interface(2, 0, 0x03, 0x00, 0x00)});
}

// A BOS descriptor with capabilities of types 2, 3 and 2.
inline Bytes BosTwoThreeTwo(uint16_t speeds = 0x000E)
{
    return Join({Bos(3), Usb20Extension(), SuperSpeed(speeds), Usb20Extension()});
}

// A configuration whose second descriptor has bLength 0.
inline Bytes ZeroLengthInMiddle()
{
    return Join({Config(), {0x00, 0x04, 0x00, 0x00, 0x00, 0x0E, 0x01, 0x00, 0x00}, Endpoint()});
}

// A configuration whose interface descriptor runs past the end of the bytes.
inline Bytes LastDescriptorTooLong() { return Join({Config(), {0x09, 0x04, 0x00, 0x00, 0x01}}); }

} // namespace fixtures
