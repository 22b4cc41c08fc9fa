#pragma once
#include "groundwork/Clock.h"

#include <atomic>
#include <chrono>

// A manual clock that, once told to tick, moves on by a step (a microsecond unless set) at every
// reading: a procedure that polls a register without sleeping then sees the bench's operation
// complete or its time-out pass.
class PollingClock : public ManualClock
{
public:
    time_point now() override
    {
        if (m_Ticking)
            advance(m_Step);
        return ManualClock::now();
    }
    std::atomic<bool> m_Ticking{false};
    std::atomic<duration> m_Step{std::chrono::microseconds(1)};
};
