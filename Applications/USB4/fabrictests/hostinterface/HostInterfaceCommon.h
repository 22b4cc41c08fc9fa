#pragma once
// The ring pairs the chapter's data tests walk: which transmit and receive
// ring each pair uses for a host interface whose highest ring is maxRing, and
// which pairs run at all (a pair that would repeat another is skipped).
#include <cstdint>
#include <vector>

enum RingIterations : std::uint8_t
{
    BothLowestRing = 0,
    TxLowestRxHighest = 1,
    TxHighestRxLowest = 2,
    BothMiddleRing = 3,
};

inline constexpr RingIterations kRingModes[] = {BothLowestRing, TxLowestRxHighest, TxHighestRxLowest,
                                                BothMiddleRing};

class HostInterfaceCommon
{
public:
    // Throw ZelRunTimeException (0x40000000) for a mode outside the four.
    static std::uint16_t getRingTXfromRingMode(RingIterations mode, std::uint16_t maxRing);
    static std::uint16_t getRingRXfromRingMode(RingIterations mode, std::uint16_t maxRing);
};

// The modes of kRingModes that run, in order: below 2 only the lowest pair;
// at 2 the middle pair is the lowest one again.
std::vector<RingIterations> RingModesToRun(std::uint16_t maxRing);
