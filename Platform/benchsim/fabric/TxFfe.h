#pragma once
// The Gen 2/3 TxFFE sideband register of a router's USB4 port or of a re-timer
// on its link, from the state of the link: per lane, Rx Locked and Clock Switch
// Done once the lane has trained at Gen 2 or Gen 3, none while the link is down
// or at Gen 4.

#include <cstdint>

#include "groundwork/Clock.h"

class FaultSwitch;

namespace fabric {

class Adapter;

extern const FaultSwitch kClockSwitchDoneLane1;
extern const FaultSwitch kRetimerClockSwitchNotDone;

// `lane0`: the lane 0 adapter of the port.
std::uint32_t TxFfeOf(const Adapter& lane0, Clock::time_point now);
// A re-timer on the link of `lane0`'s port, which takes part in each lane's initialisation.
std::uint32_t RetimerTxFfeOf(const Adapter& lane0, Clock::time_point now);

} // namespace fabric
