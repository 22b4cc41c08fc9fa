#include "benchsim/fabric/Link.h"

#include "benchsim/fabric/Adapter.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/Router.h"

namespace fabric {

using regs::AdapterState;

Link::Link(Adapter& downstream, Adapter& upstream, const LinkSpec& spec)
    : m_Downstream(downstream), m_Upstream(upstream), m_Spec(spec)
{
}

Router& Link::parent() const
{
    return m_Downstream.router();
}

Router& Link::child() const
{
    return m_Upstream.router();
}

bool Link::usable() const
{
    return m_Connected && !m_Downstream.laneDisabled() && !m_Upstream.laneDisabled();
}

void Link::train(Clock::time_point when)
{
    m_Bonded = false;
    m_UpAt = when + m_Spec.trainingTime;
}

void Link::goDown()
{
    m_Bonded = false;
    m_UpAt.reset();
}

void Link::bond(Clock::time_point now)
{
    m_Bonded = true;
    m_UpAt = now + model::kBondingTime;
}

bool Link::canBond() const
{
    return m_Spec.width == 2 && m_Spec.bonding && m_Spec.generation < 4;
}

AdapterState Link::state(const Adapter& lane, Clock::time_point now) const
{
    if (lane.laneDisabled())
        return AdapterState::Disabled;
    if (!m_Connected || !m_UpAt || (lane.lane() == 1 && m_Spec.width < 2))
        return AdapterState::CLd;
    return up(now) ? AdapterState::CL0 : AdapterState::Training;
}

std::uint32_t Link::negotiatedWidth(Clock::time_point now) const
{
    if (!up(now))
        return 0;
    return m_Bonded || m_Spec.generation >= 4 ? regs::NEGOTIATED_WIDTH_X2 : regs::NEGOTIATED_WIDTH_X1;
}

std::uint32_t Link::speedCode(Clock::time_point now) const
{
    return up(now) ? regs::SpeedCodeOf(m_Spec.generation) : 0;
}

bool Link::bondingEnabled(Clock::time_point now, bool faulted) const
{
    return !faulted && up(now) && canBond();
}

} // namespace fabric
