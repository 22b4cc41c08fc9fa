#include "fabrictests/hostinterface/HostInterfaceCommon.h"

#include "groundwork/TestStatus.h"
#include "groundwork/ZelException.h"

namespace {

struct RingPair {
    std::uint16_t tx;
    std::uint16_t rx;
};

RingPair PairOf(RingIterations mode, std::uint16_t maxRing, const char* invalid)
{
    const auto middle = static_cast<std::uint16_t>((maxRing + 1) >> 1);
    switch (mode) {
    case BothLowestRing:
        return {1, 1};
    case TxLowestRxHighest:
        return {1, maxRing};
    case TxHighestRxLowest:
        return {maxRing, 1};
    case BothMiddleRing:
        return {middle, middle};
    }
    throw ZelRunTimeException(invalid, TEST_STATUS_ABORT);
}

} // namespace

std::uint16_t HostInterfaceCommon::getRingTXfromRingMode(RingIterations mode, std::uint16_t maxRing)
{
    return PairOf(mode, maxRing, "getRingTXfromRingMode: Invalid Ring Mode was passed.").tx;
}

std::uint16_t HostInterfaceCommon::getRingRXfromRingMode(RingIterations mode, std::uint16_t maxRing)
{
    return PairOf(mode, maxRing, "getRingRXfromRingMode: Invalid Ring Mode was passed.").rx;
}

std::vector<RingIterations> RingModesToRun(std::uint16_t maxRing)
{
    if (maxRing < 2)
        return {BothLowestRing};
    std::vector<RingIterations> modes;
    for (const RingIterations mode : kRingModes)
        if (maxRing != 2 || mode != BothMiddleRing)
            modes.push_back(mode);
    return modes;
}
