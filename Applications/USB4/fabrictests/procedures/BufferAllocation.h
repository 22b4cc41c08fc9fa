#pragma once
// The path credits a router grants to one kind of tunnelled path on a lane
// adapter, asked with the Buffer Allocation Request router operation (per
// USB4 port on a USB4 2.0 router that supports it).
#include "groundwork/SvWrapper.h"

#include <cstdint>

// The value of the parameter (a buffer allocation parameter id); throws
// ZelRunTimeException when the request fails or does not name it.
std::uint16_t AllocateBuffersForTunneledTraffic(sv_wrapper route, std::uint8_t adapter, std::uint16_t parameter);
