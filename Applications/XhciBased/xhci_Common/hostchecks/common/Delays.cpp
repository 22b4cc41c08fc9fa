#include "hostchecks/common/Delays.h"

#include "groundwork/Clock.h"

#include <chrono>

namespace {

void SpinFor(Clock::duration length)
{
    const Clock::time_point deadline = Clock::now() + length;
    for (Clock::time_point now = Clock::now(); now < deadline; now = Clock::now())
        // The clock says how long this wait would block; spinning takes its place.
        (void)Clock::Source().real_wait(deadline - now);
}

} // namespace

void delayus(unsigned int microseconds) { SpinFor(std::chrono::microseconds(microseconds)); }

void delayms(unsigned int milliseconds) { SpinFor(std::chrono::milliseconds(milliseconds)); }

void delayns(unsigned int nanoseconds) { SpinFor(std::chrono::nanoseconds(nanoseconds)); }
