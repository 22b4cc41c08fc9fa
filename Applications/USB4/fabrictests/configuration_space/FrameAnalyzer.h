#pragma once
// The analyzer start shared by the default-space tests that go on without an analyzer.
#include "fabrictests/configuration_layer/TestEntryFrame.h"

namespace configspace {

// Starts one-lane recording when the test's usage puts an analyzer between the units; a missing
// analyzer is reported by the analyzer wrapper only, the test runs on.
void StartFrameAnalyzer(AnalyzerFrame& frame);

} // namespace configspace
