#pragma once
// The fixed waits of the test services. They run on the one clock, so a
// scaled clock shortens them and a manual clock passes them at once.
#include "groundwork/Clock.h"

#include <chrono>
#include <cstdint>

namespace hostprobe {

inline void WaitMs(std::uint32_t milliseconds) { Clock::sleep_for(std::chrono::milliseconds(milliseconds)); }

} // namespace hostprobe
