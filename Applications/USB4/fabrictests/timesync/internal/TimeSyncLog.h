#pragma once
// What every part of the time-synchronisation engine logs and waits through:
// the application's logger, the requirement log, and the waits, each after a
// forced output flush (where a requested user abort leaves the test).
#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "fabricsvc/requirements/USB4Requirements.h"
#include "groundwork/Clock.h"

#include <chrono>

inline ZelLogger& TmuLog() { return *CAppState::Log(); }

// Logs the row of the requirement table a failed check reports, as a fail.
inline void TmuRequirementFailed(EUSB4_Assertions requirement)
{
    Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, requirement);
}

// A busy wait on the process clock, after the output is flushed.
inline void TmuFlushAndWait(Clock::duration length)
{
    FlushOutput(true);
    Clock::sleep_for(length);
}

inline constexpr auto kTmuOneSecond = std::chrono::seconds(1);
