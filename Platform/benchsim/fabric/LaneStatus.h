#pragma once
// What a lane adapter reports over what software wrote: its port's abilities
// in LANE_ADP_CS_0, its link's state, speed and width in LANE_ADP_CS_1, and
// on lane 0 the link's bonding, RS-FEC, cable and asymmetric transition in
// the USB4 port capability.

#include <cstdint>

#include "groundwork/Clock.h"

class FaultSwitch;

namespace fabric {

class Adapter;

extern const FaultSwitch kClxNotAdvertised;

// The dword at `offset` of the lane adapter's configuration space, `stored` being what it holds.
std::uint32_t LaneStatus(const Adapter& lane, std::uint32_t offset, std::uint32_t stored, Clock::time_point now);

} // namespace fabric
