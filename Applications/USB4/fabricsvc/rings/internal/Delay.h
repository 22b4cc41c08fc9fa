#pragma once
// Busy-waits a number of microseconds by polling the clock; nothing sleeps.
// A stand-in until the xHCI command services' delayus exists, which takes its place.

#include "groundwork/Clock.h"

#include <chrono>

inline void delayus(unsigned int microseconds)
{
    const Clock::time_point end = Clock::now() + std::chrono::microseconds(microseconds);
    while (Clock::now() < end) {
    }
}
