#pragma once
// ZEL_TIME_SCALE=N runs the process clock N times faster than real time, so
// that a simulated bench's waits take a fraction of their length.

#include <chrono>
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
// The factor installed last; 1 when none was (or the stepped clock was).
std::uint32_t InstalledTimeScale();

// The step the stepped clock moves at every reading: a control access then lasts tens of
// microseconds, as on a link.
inline constexpr auto kSteppedClockStep = std::chrono::microseconds(10);
// From now on the process runs on the stepped clock: sleeps and spins end at once and move it by
// their length, each reading moves it kSteppedClockStep, and waits in real time keep their real
// length. For benches whose checks judge elapsed time finely, which a scaled clock would distort
// (every real delay between a wait and the next reading is multiplied by the scale).
void InstallSteppedClock();
// Whether the stepped clock is the process clock.
bool SteppedClockInstalled();
