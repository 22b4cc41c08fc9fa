#include "benchsim/pci/PcieLinkActivity.h"

#include <algorithm>

#include "benchsim/pci/PciFunction.h"

using namespace pci_regs;

const char* PcieLinkStateName(PcieLinkState state)
{
    switch (state) {
    case PcieLinkState::Down:
        return "down";
    case PcieLinkState::Disabled:
        return "Disabled";
    case PcieLinkState::L0:
        return "L0";
    case PcieLinkState::L1:
        return "L1";
    }
    return "?";
}

PcieLinkState PcieLinkActivity::state(const PciFunction& port, bool trained, Clock::time_point now) const
{
    if (!trained)
        return PcieLinkState::Down;
    if (port.linkDisabled())
        return PcieLinkState::Disabled;
    if (m_DownUntilTrained)
        return PcieLinkState::Down;
    const bool aspmL1 = (port.linkControl() & kExpLinkControlAspmL1) != 0;
    if (aspmL1 && m_L1Allowed && !inBurst(now) && now - lastActive(now) >= kL1EntryIdleTime)
        return PcieLinkState::L1;
    return PcieLinkState::L0;
}

void PcieLinkActivity::schedule(Clock::time_point from, Clock::duration length)
{
    m_Bursts.push_back({from, from + length});
}

void PcieLinkActivity::trained(Clock::time_point now)
{
    m_DownUntilTrained = false;
    m_ActiveSince = now;
}

bool PcieLinkActivity::inBurst(Clock::time_point now) const
{
    return std::any_of(m_Bursts.begin(), m_Bursts.end(),
                       [&](const Burst& burst) { return burst.from <= now && now < burst.until; });
}

Clock::time_point PcieLinkActivity::lastActive(Clock::time_point now) const
{
    Clock::time_point last = m_ActiveSince;
    for (const Burst& burst : m_Bursts)
        if (burst.until <= now)
            last = std::max(last, burst.until);
    return last;
}

bool PcieLinkActivity::changedTo(PcieLinkState state)
{
    if (state == m_Reported)
        return false;
    m_Reported = state;
    return true;
}

bool PcieLinkActivity::ptmStarts(bool bothEnabled)
{
    const bool starts = bothEnabled && !m_PtmBothEnds;
    m_PtmBothEnds = bothEnabled;
    return starts;
}
