#pragma once
// The Link Configuration sideband register of a router's USB4 port, from the
// port's registers and the state of its link: the lanes each end asks to
// enable and those the two ends decided on, the speeds and asymmetric widths
// the port supports and asks for, its RS-FEC requests, and whether its router
// has a USB4 sideband channel and TBT3-compatible speeds. The decisions are
// the last training's, or the asymmetric transition's since, and clear when the link goes down.

#include <cstdint>

#include "groundwork/Clock.h"

class FaultSwitch;

namespace fabric {

extern const FaultSwitch kAsymmetricDecisionsSwapped;
extern const FaultSwitch kTbt3SpeedsClaimed;
extern const FaultSwitch kVersion1FieldsSet;

class Adapter;

// `lane0`: the lane 0 adapter of the port.
std::uint32_t LinkConfigurationOf(const Adapter& lane0, Clock::time_point now);

} // namespace fabric
