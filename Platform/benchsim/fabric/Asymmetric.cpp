#include "benchsim/fabric/Asymmetric.h"

#include "benchsim/FaultSwitch.h"
#include "benchsim/fabric/LaneRegisters.h"
#include "benchsim/fabric/ModelValues.h"

namespace fabric {

const FaultSwitch kAsymmetricNoNotification{
    "router.asymmetric.no_notification",
    "An asymmetric transition completes without its ASYM_LINK notification, so the asymmetric configuration "
    "times out waiting for it (TD 4.005's asymmetric modes: the link failed to transition)."};
const FaultSwitch kAsymmetricStuck{
    "router.asymmetric.transition_stuck",
    "An asymmetric transition never completes: its start bit keeps reading 1 and the widths stay as they were, "
    "though ASYM_LINK is sent, so the asymmetric configuration reports the transition still in progress (TD "
    "4.005's asymmetric modes)."};

void AsymmetricWidth::reset(std::uint32_t dfpView)
{
    m_Current = dfpView;
    m_Transition.reset();
}

void AsymmetricWidth::start(std::uint32_t dfpTarget, const Adapter& starter, Clock::time_point now, bool stuck)
{
    m_Current = dfpView(now);
    m_Transition = Transition{dfpTarget, &starter, now + model::kAsymmetricTransitionTime, stuck};
}

std::uint32_t AsymmetricWidth::dfpView(Clock::time_point now) const
{
    if (m_Transition && !m_Transition->stuck && now >= m_Transition->done)
        return m_Transition->target;
    return m_Current;
}

bool AsymmetricWidth::inProgress(Clock::time_point now) const
{
    return m_Transition && (m_Transition->stuck || now < m_Transition->done);
}

bool AsymmetricWidth::startedOn(const Adapter& lane0, Clock::time_point now) const
{
    return inProgress(now) && m_Transition->starter == &lane0;
}

} // namespace fabric
