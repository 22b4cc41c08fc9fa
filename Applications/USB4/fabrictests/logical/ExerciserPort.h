#pragma once
// The port of the router under test that the exerciser is linked to: its route, its lane 0
// adapter and where that adapter's lane adapter capability lies.
#include "groundwork/SafeString.h"

#include <cstdint>

class Tests;

struct PortLanes
{
    CSafeString route;
    std::uint8_t lane0;
    std::uint16_t capability;
};

// Looked up through the set-up; the router lookup throws when the set-up has no router under test.
PortLanes FindPortLanes(Tests& fixture);
