#pragma once
// The two check steps of TD 4.005, run after the link has come up in one link
// mode: the sideband register space of the port under test and its on-board
// re-timers with lane bonding and the lane adapter states, and the verdicts
// of the lane initialisation script on the iteration's trace.
#include "fabrictests/procedures/AnalyzerWords.h"
#include "fabrictests/setup/SetupAdapter.h"

class LogicalLayer;

void TD_4_5_SB_Checks(LogicalLayer& fixture, const SetupAdapter::TargetLinkMode& mode, AnalyzerUsageType usage);
void TD_4_5_VSE_checks(LogicalLayer& fixture, const SetupAdapter::TargetLinkMode& mode);
