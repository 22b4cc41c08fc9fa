#pragma once
// Small procedures that many tests call at their start or while they prepare
// a link: a restart of the host interface, a timed search for a connected
// router port, the walk of an adapter's capability list, and the longer CL0
// wait of exerciser set-ups.
#include "fabrictests/setup/SetupTypes.h"
#include "fabricsvc/texts/USB4Values.h"

// A host router reset (5 s wait) where the host interface supports it, else
// a host-interface reset; then the HAL restarts on the segment.
void testInit(unsigned short segment);
// The first connected lane-0 adapter, searched every 100 ms up to the limit; 255 when none.
unsigned char getConnectedRouterPortWithTimer(const char* route, bool passive, int timeLimitMs);
// The dword offset of the adapter's first capability with that ID; 0 when none.
unsigned char findCapabilityPointer(const char* route, unsigned char adapter, ECapabilityID id);
// Raises ConnectionManager::TRANSITION_TO_CL0 to 15000 ms for exerciser set-ups.
void SetExerciserConnectTiming(SETUP_TYPE type);
