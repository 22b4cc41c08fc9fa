#include "fabrictests/hostinterface/RingCounts.h"

#include <algorithm>

namespace hostinterface {

std::uint16_t LeastTotalPaths(unsigned usb4Version)
{
    return usb4Version == 1 ? 2 : 3;
}

RingCountVerdict JudgeRingCount(unsigned usb4Version, std::uint16_t totalPaths)
{
    if (totalPaths < LeastTotalPaths(usb4Version))
        return RingCountVerdict::TooFew;
    if (totalPaths > kMostTotalPaths)
        return RingCountVerdict::TooMany;
    return usb4Version == 1 && totalPaths == 2 ? RingCountVerdict::Skip : RingCountVerdict::Run;
}

std::uint16_t MultiPathCount(std::uint16_t totalPaths, std::uint16_t smallestMaxHopId)
{
    constexpr std::uint16_t kHopIdsBelowFirstPath = 7;
    return std::min(static_cast<std::uint16_t>(totalPaths - 1),
                    static_cast<std::uint16_t>(smallestMaxHopId - kHopIdsBelowFirstPath));
}

} // namespace hostinterface
