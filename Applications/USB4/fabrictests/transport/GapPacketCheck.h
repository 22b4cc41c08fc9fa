#pragma once
// TD 5.102's judgement of the packets the exerciser sends at the minimum header gap: 11 cases of
// 6 packets, each of a length the case gives and counting up from 0 once its dwords are in
// ascending byte order. The position advances with every data packet received, so a lost one
// shifts the expected lengths of all that follow.
#include <cstdint>
#include <span>

inline constexpr unsigned kGapCases = 11;
inline constexpr unsigned kGapPacketsPerCase = 6;
inline constexpr unsigned kGapPackets = kGapCases * kGapPacketsPerCase;

// Where the check stands: case and packet from 1, the length the next packet must have.
struct GapPosition
{
    std::uint8_t caseNumber = 1;
    std::uint8_t packet = 1;
    std::uint8_t expectedLength = 4;
};

// The length of a packet (1 to 6) of a case (1 to 11).
std::uint8_t GapPacketLength(unsigned caseNumber, unsigned packet);

// One data packet's payload (dwords already in ascending byte order) judged at the position, with a
// fail line per wrong length or byte and a pass line when all is right; then the position advances
// (an empty line between cases; past case 11 the last length stays expected).
void CheckGapPacket(GapPosition& position, std::span<const std::uint8_t> payload);

// Takes what waits in the receive ring once: each data packet judged in turn (its dwords put in
// ascending byte order first), hot plug events handed to the control port, anything else logged.
// The data packets handled (8 bits: the test's count wraps as its own does).
std::uint8_t DrainGapPackets(GapPosition& position, std::uint16_t ring);
