#pragma once
// The frame every chapter 10 test runs in: the test started under its title,
// the verbose notice, a fresh fixture for the set-up type guarded by the DP
// path clean-up, the test's own steps, finishTest, and the verdict: true when
// neither the fail nor the abort bit was recorded. A thrown status word or
// standard exception is reported and ends the test; a user abort passes
// through after the clean-up.
#include "fabrictests/dptunnelling/DPTunneling.h"
#include "fabrictests/dptunnelling/DPLog.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"

#include <cstdint>
#include <functional>

bool RunDPTest(std::uint64_t setupType, const char* title, const char* cleanupName,
               const std::function<void(DPTunneling&, SETUP_TYPE)>& steps);

// The operator prompts before a test, each with one "Continue" button.
void DPPromptSinkNotConnected();
void DPPromptSinkConnected();
void DPPromptSourceAndSinkConnected();
void DPPromptConnectReferenceSink();
void DPPromptSourceConnected();
// "Sink" for set-up type 60, "Source" for every other.
void DPPromptReferenceConnected(SETUP_TYPE type);
void DPPromptMonitorsConnected();
