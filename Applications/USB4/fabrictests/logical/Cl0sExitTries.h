#pragma once
// TD 4.038's handling of a router that refuses the CL0s entry: its script's variables after a
// run tell a refusal, and a refused part is tried again, three tries in all.
#include <functional>
#include <string_view>

// The script's end state while the link never entered CL0s (with its trailing blank).
inline constexpr std::string_view kWaitingForCl0s = "waiting for transition to CL0s ";

// True when the script ended waiting for CL0s and the router sent CL_NACK. Waiting without a
// CL_NACK logs the failure "Test stopped while waiting for transition to CL0s"; any other
// state is no refusal.
bool Cl0sEntryRefused(int sentClNack, std::string_view state);

enum class Cl0sExitTry
{
    Completed,
    Refused,
    // The UFP set-up's VIF lacks what CL0s needs: no run, and no Part 2.
    Gated,
};

struct Cl0sExitPart
{
    // The banner's rule and title ("%s" the retry suffix).
    const char* rule;
    const char* title;
};

// A part's tries: each opens with its banner (" (Retry n)" after the first) and runs `attempt`;
// `afterTry` follows each. A refusal logs "PUT sent CL_NACK." with the retry notice (a warning
// on the third try) and calls `checkAbort` before the next. True when Part 2 is to be skipped.
bool RunCl0sExitTries(const Cl0sExitPart& part, const std::function<Cl0sExitTry()>& attempt,
                      const std::function<void()>& afterTry, const std::function<void()>& checkAbort);
