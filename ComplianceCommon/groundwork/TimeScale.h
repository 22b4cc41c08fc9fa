#pragma once
// ZEL_TIME_SCALE=N runs the process clock N times faster than real time, so
// that a simulated bench's waits take a fraction of their length.

#include <cstdint>
#include <string>

inline constexpr std::uint32_t kMaxTimeScale = 1000000;

struct TimeScaleSetting {
    std::uint32_t factor = 0; // 0: not set
    std::string error;        // the value was not a whole number from 1 to kMaxTimeScale
};

// Reads ZEL_TIME_SCALE.
TimeScaleSetting ReadTimeScale();
// From now on the process clock runs `factor` times faster than real time (1:
// real time). Done at start-up, before anything waits.
void InstallTimeScale(std::uint32_t factor);
// The factor installed last; 1 when none was.
std::uint32_t InstalledTimeScale();
