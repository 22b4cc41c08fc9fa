#pragma once
// The byte image of control packets: big-endian dwords, the route string in
// dwords 0 and 1, then the kind's own dword(s), then the CRC-32C of every byte
// before it. The fields of the dword after the route string, by kind.

#include "fabricsvc/common/BitField.h"

namespace control_packet {

inline constexpr unsigned int kRouteBytes = 8;
inline constexpr unsigned int kDwordBytes = 4;
// Byte offset of dword 2: the header, notification, hot plug or acknowledgement dword,
// or the first data dword of an inter-domain packet.
inline constexpr unsigned int kHeaderOffset = kRouteBytes;
// Byte 0 bit 7 of the route string is the CM bit.
inline constexpr unsigned int kCmByte = 0;
inline constexpr unsigned char kCmBit = 0x80;

// Image lengths.
inline constexpr unsigned int kShortLength = 12;   // notification acknowledgement
inline constexpr unsigned int kFixedLength = 16;   // packets with one dword after the route
inline constexpr unsigned int kDataOffset = 12;    // first data dword of responses and write requests
inline constexpr unsigned int kMaxDataDwords = 60;
inline constexpr unsigned int kMaxLoadedLength = kFixedLength + kDwordBytes * kMaxDataDwords; // 256
inline constexpr unsigned int kMaxInterDomainDwords = 255;

constexpr unsigned int ReadWriteLength(unsigned int dwords) { return kFixedLength + kDwordBytes * dwords; }
constexpr unsigned int InterDomainLength(unsigned int dwords) { return kShortLength + kDwordBytes * dwords; }

// Read and write header.
namespace rw {
inline constexpr BitField Address{0, 13};
inline constexpr BitField Size{13, 6};
inline constexpr BitField AdapterNum{19, 6};
inline constexpr BitField ConfigSpace{25, 2};
inline constexpr BitField SequenceNumber{27, 2};

inline constexpr unsigned int kMaxAddress = 8191;
inline constexpr unsigned int kMaxSize = kMaxDataDwords;
inline constexpr unsigned int kMinSize = 1;
inline constexpr unsigned int kMaxAdapter = 63;
inline constexpr unsigned int kMaxSequence = 3;
} // namespace rw

// Notification.
namespace notification {
inline constexpr BitField EventCode{0, 8};
inline constexpr BitField EventInfo{8, 6};
inline constexpr BitField Sequence = Bit(14);
inline constexpr BitField Plug{30, 2};

// Values of the plug field.
inline constexpr unsigned int kNotHotPlugAck = 0;
inline constexpr unsigned int kPlugReserved = 1;
inline constexpr unsigned int kHotPlug = 2;
inline constexpr unsigned int kHotUnplug = 3;
} // namespace notification

// Hot plug event.
namespace hot_plug {
inline constexpr BitField AdapterNum{0, 6};
inline constexpr BitField Upg = Bit(31);
inline constexpr unsigned int kMaxAdapter = 63;
} // namespace hot_plug

// Enhanced notification acknowledgement.
namespace enhanced_ack {
inline constexpr BitField Sequence = Bit(0);
} // namespace enhanced_ack

} // namespace control_packet
