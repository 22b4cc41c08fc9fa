#pragma once
// A hot plug event as if a router had sent it, straight into the host
// interface's receive ring 0.
#include "benchsim/fabric/Fabric.h"

#include <cstdint>

// False when the ring takes no more packets.
bool SendPlugEvent(fabric::Fabric& fabric, const char* routeText, std::uint8_t adapter, bool unplug);
