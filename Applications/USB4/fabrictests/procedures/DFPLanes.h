#pragma once
// The lanes of a router's downstream facing ports: a downstream port reset,
// disabling and enabling one lane adapter, disabling all DFP lanes of a
// router, single-lane mode of a port, and the count of re-timers on a link.
#include "groundwork/SafeString.h"

#include <cstdint>

class SBAccess;

// 0 to 6, by sideband reads of each re-timer index; throws when an access fails.
std::uint8_t getNumRetimers(SBAccess& access);
// Pulses Downstream Port Reset on a lane-0 adapter (nothing for lane 1), then
// clears and acknowledges the receive ring.
void initiateDownstreamPortReset(const CSafeString& route, std::uint8_t adapter);
void disableDFPLane(const CSafeString& route, std::uint8_t adapter);
void enableDFPLane(const CSafeString& route, std::uint8_t adapter);
// From the highest adapter down, sparing the upstream port.
void disableSetupDFPLanes(const CSafeString& route);
// Lane 0 alone, lane 1 disabled; a lane that does not come back throws the bare status 0x40000000.
void enterOneSingleLaneMode(const CSafeString& route, std::uint8_t adapter);
void exitOneSingleLaneMode(const CSafeString& route, std::uint8_t adapter);
