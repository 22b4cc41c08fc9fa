#include "fabrictests/routerops/V2CapabilityChoices.h"

#include "fabrictests/routerops/CapabilityOperations.h"

namespace routerops {

EUSB4_Assertions SupportedMismatchRequirement(std::uint8_t expectedIndex, std::uint8_t expectedSupported)
{
    if (expectedIndex == 0)
        return REQ_INDEX0_SUPPORTED;
    return expectedSupported == 0 ? REQ_NOT_SUPPORTED : REQ_SUPPORTED;
}

EUSB4_Assertions EnabledMismatchRequirement(CapabilityCheck check, std::uint8_t expectedIndex,
                                            std::uint8_t expectedEnabled)
{
    if (check == CapabilityCheck::Metadata && expectedIndex == 0)
        return REQ_INDEX0_ENABLED;
    return expectedEnabled == 0 ? REQ_DISABLED : REQ_ENABLED;
}

std::vector<unsigned> V2CapabilityParts(bool hotPlugFailureSupported, bool sequenceBitSupported)
{
    std::vector<unsigned> parts{1, 2};
    if (hotPlugFailureSupported)
        parts.insert(parts.end(), {3, 4});
    parts.push_back(5);
    if (sequenceBitSupported)
        parts.insert(parts.end(), {6, 7});
    return parts;
}

} // namespace routerops
