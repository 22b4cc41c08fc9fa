#pragma once
// The role the test determination finds for the router under test, and its
// name in the determination's lines.
#include "groundwork/SafeString.h"

#include <cstdint>

namespace determination {

// 0 host, 1 device, 2 hub.
enum EUnitType : std::uint32_t
{
    UNIT_HOST = 0,
    UNIT_DEVICE = 1,
    UNIT_HUB = 2,
};

} // namespace determination

// "Host", "Device" or "Hub"; any other value throws (abort).
CSafeString getUnitTypeString(determination::EUnitType type);
