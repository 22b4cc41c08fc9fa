#pragma once
// TD 4.038's reading of its script's variables after a run: whether the router under test
// refused the CL0s entry, so that the part is tried again.
#include <string_view>

// The script's end state while the link never entered CL0s (with its trailing blank).
inline constexpr std::string_view kWaitingForCl0s = "waiting for transition to CL0s ";

// True when the script ended waiting for CL0s and the router sent CL_NACK. Waiting without a
// CL_NACK logs the failure "Test stopped while waiting for transition to CL0s"; any other
// state is no refusal.
bool Cl0sEntryRefused(int sentClNack, std::string_view state);
