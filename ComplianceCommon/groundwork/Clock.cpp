#include "groundwork/Clock.h"

#include <atomic>
#include <thread>

namespace {

// Initialised before any code runs: every reading of the clock passes here, from any static's
// constructor too, with no check that it is ready.
constinit SteadyClockSource g_Default;
constinit std::atomic<ClockSource*> g_Installed{&g_Default};

} // namespace

ClockSource& Clock::Source()
{
    return *g_Installed.load();
}

ClockSource& Clock::RealTime()
{
    return g_Default;
}

ClockSource& Clock::Install(ClockSource& source)
{
    return *g_Installed.exchange(&source);
}

Clock::time_point Clock::now()
{
    return Source().now();
}

void Clock::sleep_for(duration length)
{
    if (length > duration::zero())
        Source().sleep_for(length);
}

void Clock::real_sleep_for(duration length)
{
    if (length > duration::zero())
        std::this_thread::sleep_for(Source().real_length(length));
}

void Clock::sleep_until(time_point when)
{
    sleep_for(when - now());
}

Clock::duration Deadline::remaining() const
{
    const Clock::duration left = m_End - Clock::now();
    return left > Clock::duration::zero() ? left : Clock::duration::zero();
}

SteadyClockSource::time_point SteadyClockSource::now()
{
    return std::chrono::steady_clock::now();
}

void SteadyClockSource::sleep_for(duration length)
{
    std::this_thread::sleep_for(length);
}

ScaledClock::ScaledClock(std::uint32_t factor) : m_Factor(factor != 0 ? factor : 1), m_Start(std::chrono::steady_clock::now())
{
}

ScaledClock::time_point ScaledClock::now()
{
    return m_Start + (std::chrono::steady_clock::now() - m_Start) * m_Factor;
}

void ScaledClock::sleep_for(duration length)
{
    std::this_thread::sleep_for(real_wait(length));
}

ScaledClock::duration ScaledClock::real_wait(duration left)
{
    // Rounded up, so a wait never ends before its clock time has passed.
    return (left + duration(m_Factor - 1)) / m_Factor;
}

ManualClock::ManualClock() : m_Now(std::chrono::steady_clock::now().time_since_epoch().count()) {}

ManualClock::time_point ManualClock::now()
{
    return time_point(duration(m_Now.load()));
}

ManualClock::duration ManualClock::real_wait(duration left)
{
    advance(left);
    return duration::zero();
}

void ManualClock::advance(duration length)
{
    m_Now += length.count();
}
