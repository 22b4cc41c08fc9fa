#pragma once
// A clock whose sleeps a test may turn into something else (a throw, an abort)
// before the clock it wraps sleeps them.
#include "groundwork/Clock.h"

#include <functional>

class HookedSleeps : public ClockSource
{
public:
    explicit HookedSleeps(ClockSource& clock) : m_Clock(clock) {}
    time_point now() override { return m_Clock.now(); }
    void sleep_for(duration length) override
    {
        if (hook)
            hook(length);
        m_Clock.sleep_for(length);
    }
    duration real_wait(duration left) override { return m_Clock.real_wait(left); }
    duration real_length(duration length) override { return m_Clock.real_length(length); }

    std::function<void(Clock::duration)> hook;

private:
    ClockSource& m_Clock;
};
