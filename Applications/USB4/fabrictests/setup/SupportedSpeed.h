#pragma once
// The target speed a link is configured at from the speeds its lane adapter
// supports: the first one it reports.
#include "fabrictests/setup/SetupAdapter.h"

#include <vector>

// An adapter that reports no speed, or one without a target, is an error (an abort), not a read past the list.
SetupAdapter::TargetLinkSpeed FirstSupportedTargetSpeed(const std::vector<SetupAdapter::SupportedLinkSpeed>& speeds);
