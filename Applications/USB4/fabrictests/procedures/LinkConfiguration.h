#pragma once
// Bringing the link between the router under test and its partner to a speed
// and width, resetting and re-enumerating after every change, and verifying
// the mode reached on both sides.
#include "fabrictests/setup/SetupAdapter.h"
#include "fabrictests/setup/SetupTypes.h"
#include "groundwork/SvWrapper.h"

// analyzerLimit: the analyzer's highest speed (255 without one); targetSpeed
// 255 asks for the highest both routers and the analyzer support.
void configureLinkSpeedAndWidth(SETUP_TYPE type, sv_wrapper rutRoute, sv_wrapper partnerRoute,
                                SetupAdapter::TargetLinkSpeed analyzerLimit, SetupAdapter::TargetLinkSpeed targetSpeed,
                                SetupAdapter::TargetLinkWidth targetWidth);
