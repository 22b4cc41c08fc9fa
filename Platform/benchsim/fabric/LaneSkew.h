#pragma once
// One lane sent ahead of the other by the exerciser, from its link action until its program
// stops: the receiving port deskews its lanes whenever they are joined (at once, or when they
// bond later). A skew within what a receiver must take out is no error; a router under
// router.lane.deskew_error_reported reports a De-skew Buffer Error on the port's lane 0 adapter.

#include <cstdint>

#include "groundwork/Clock.h"

namespace fabric {

class Adapter;
class Fabric;

struct LaneSkew {
    // The receiving port's lane 0 adapter.
    Adapter* receiver = nullptr;
    std::uint8_t ahead = 0;
};

void DeskewJoinedLanes(Fabric& fabric, const LaneSkew& skew, Clock::time_point now);

} // namespace fabric
