#pragma once
// TD 8.101's choices that depend on what the router answered: the requirement a Capability
// Supported or Capability Enabled mismatch fails, and which parts of the test run.
#include "fabricsvc/requirements/USB4Requirements.h"

#include <cstdint>
#include <vector>

namespace routerops {

// What verifyCapabilitiesResult checks: 0 the metadata and the completion, 1 the completion only,
// 2 Capability Enabled and the completion.
enum class CapabilityCheck : std::uint8_t
{
    Metadata = 0,
    Completion = 1,
    Enabled = 2,
};

// 1589 on capability index 0; otherwise 1592 where 0 was expected and 1593 where 1 was.
EUSB4_Assertions SupportedMismatchRequirement(std::uint8_t expectedIndex, std::uint8_t expectedSupported);
// 1590 for the metadata check of capability index 0; otherwise 1594 where 0 was expected and 1595
// where 1 was (the Enabled check, made without an expected index, always so).
EUSB4_Assertions EnabledMismatchRequirement(CapabilityCheck check, std::uint8_t expectedIndex,
                                            std::uint8_t expectedEnabled);
// The parts that run: 1, 2 and 5 always, 3 and 4 for a supported Hot Plug Failure Indication,
// 6 and 7 for a supported Sequence bit capability.
std::vector<unsigned> V2CapabilityParts(bool hotPlugFailureSupported, bool sequenceBitSupported);

} // namespace routerops
