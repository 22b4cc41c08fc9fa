#pragma once
// What enumeration leaves in every router of a simulated fabric: its topology
// ID, marked valid. A router without one takes every request as its own, so a
// test that reaches past a router, or into its adapters, writes them first.
#include "benchsim/fabric/Route.h"

namespace fabric {
class Fabric;
}

namespace benchtest {

// Writes ROUTER_CS_2 and ROUTER_CS_3 of the router at `route` through the HAL
// (which must be initialised) and, with `below`, of every router below it,
// parents first.
void WriteTopologyIds(const fabric::Fabric& fabric, const fabric::Route& route = {}, bool below = true);

} // namespace benchtest
