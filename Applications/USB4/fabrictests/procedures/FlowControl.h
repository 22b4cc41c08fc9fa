#pragma once
// The flow-control mode of a path.
#include <cstdint>

enum FLOW_CONTROL : std::uint32_t
{
    FLOW_CONTROL_DISABLED = 0,
    FLOW_CONTROL_DEDICATED = 1,
    FLOW_CONTROL_SHARED = 2,
    FLOW_CONTROL_RESTRICTED_SHARED = 3,
};
