#pragma once
// The link-mode iterations of the chapter 5 exerciser tests that repeat per link mode (TD 5.102,
// TD 5.104): the Gen 4 asymmetric modes they add, and what opens each iteration.
#include "fabrictests/setup/SetupAdapter.h"

#include <vector>

class ExerciserTest;
class Tests;
struct ExerciserFiles;

// Gen 4 with three transmit lanes, then with three receive lanes, each only when the primary
// analyzer takes asymmetric links and the VIF declares that mode.
void AddAsymmetricGen4Modes(Tests& fixture, std::vector<SetupAdapter::TargetLinkMode>& modes);

// The generation file set for the mode, the run name "<short name> DFP|UFP_<mode>" stored in the
// files, and the iteration's three header lines.
void StartLinkModeIteration(ExerciserTest& test, ExerciserFiles& files, const char* shortName,
                            const SetupAdapter::TargetLinkMode& mode);
