#pragma once
// TD 5.104's judgement of the packets that come back round its loopback path: ten sent (eight of
// 252 bytes, one of 256, one of 4), each byte i holding (i + 1) modulo 256. Each data packet
// received is judged as the next of the ten (an eleventh as another of 252 bytes), counted, and
// the totals reported once the ring is drained.
#include <cstdint>
#include <span>

inline constexpr unsigned kCreditGrantPackets = 10;

// What one traffic phase found.
struct CreditGrantCounts
{
    // Wrong-length packets plus wrong bytes.
    std::uint32_t errorCount = 0;
    std::uint32_t goodByteCount = 0;
    // Data packets seen: also the number of the packet under comparison (8 bits, wrapping).
    std::uint8_t dataPacketCount = 0;
};

// The payload length of packet n (from 1).
std::uint16_t CreditGrantPacketLength(unsigned packet);

// One data packet's payload judged as the next packet: a fail line per wrong length or byte, a
// pass line when all bytes match.
void CheckCreditGrantPacket(CreditGrantCounts& counts, std::span<const std::uint8_t> payload);

// The totals: the errors (fail), the bytes received correctly, the packet count against the ten.
void ReportCreditGrantCounts(const CreditGrantCounts& counts);

// Takes what waits in the receive ring once, each data packet judged in turn.
void CheckReceivedLoopbackPackets(CreditGrantCounts& counts, std::uint16_t ring);
