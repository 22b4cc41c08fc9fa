#pragma once
// The 16-byte ring descriptor of the host interface: four little-endian words.
// Word 0 and 1 hold the buffer address, word 2 the fields below, word 3 is reserved.

#include "fabricsvc/common/BitField.h"

namespace ring_descriptor {

inline constexpr unsigned int kSize = 16;
inline constexpr unsigned int kWords = kSize / 4;
inline constexpr unsigned long kAddressLowWord = 0;
inline constexpr unsigned long kAddressHighWord = 1;
inline constexpr unsigned long kControlWord = 2;

inline constexpr BitField DataLength{0, 12};
inline constexpr BitField EofPdf{12, 4};
inline constexpr BitField SofPdf{16, 4};
inline constexpr BitField CrcError = Bit(20);
inline constexpr BitField DescriptorDone = Bit(21);
// Written by software as Request Status; a receive ring's controller writes it back as Buffer Overflow.
inline constexpr BitField RequestStatus = Bit(22);
inline constexpr BitField BufferOverflow = RequestStatus;
inline constexpr BitField InterruptEnable = Bit(23);
inline constexpr BitField Offset{24, 8};

// 4096 is stored as 0, and 0 reads back as 4096.
inline constexpr unsigned int kMaxDataLength = 4096;
inline constexpr unsigned int kMaxPdf = 0x0E;

constexpr unsigned int EncodeDataLength(unsigned int length) { return length % kMaxDataLength; }
constexpr unsigned int DecodeDataLength(unsigned int field) { return field == 0 ? kMaxDataLength : field; }

} // namespace ring_descriptor
