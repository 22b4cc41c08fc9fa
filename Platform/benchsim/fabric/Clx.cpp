#include "benchsim/fabric/Clx.h"

#include <algorithm>

#include "benchsim/FaultSwitch.h"
#include "benchsim/fabric/ModelValues.h"

namespace fabric {

using regs::AdapterState;

const FaultSwitch kClxExitFails{
    "router.clx.exit_fails",
    "A link that has entered a low-power CLx state never returns to CL0, neither on traffic nor when its CLx "
    "enables are cleared (packets still cross it), so the CLx exit check reads a lane adapter still in CLx."};

void LinkPower::reset(Clock::time_point now)
{
    m_Allowed.reset();
    m_Since = now;
    m_LastTraffic = now;
    m_Stuck.reset();
}

std::optional<AdapterState> LinkPower::entered(Clock::time_point now) const
{
    if (!m_Allowed || now < std::max(m_Since, m_LastTraffic) + model::kClxEntryIdle)
        return std::nullopt;
    return m_Allowed;
}

void LinkPower::latch(Clock::time_point now, bool exitFails) const
{
    if (exitFails && !m_Stuck)
        m_Stuck = entered(now);
}

void LinkPower::allow(std::optional<AdapterState> deepest, Clock::time_point now, bool exitFails)
{
    latch(now, exitFails);
    if (deepest == m_Allowed)
        return;
    m_Allowed = deepest;
    m_Since = now;
}

void LinkPower::traffic(Clock::time_point now, bool exitFails)
{
    latch(now, exitFails);
    m_LastTraffic = now;
}

AdapterState LinkPower::state(Clock::time_point now, bool exitFails) const
{
    latch(now, exitFails);
    if (m_Stuck)
        return *m_Stuck;
    return entered(now).value_or(AdapterState::CL0);
}

} // namespace fabric
