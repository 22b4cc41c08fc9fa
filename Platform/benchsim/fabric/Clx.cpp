#include "benchsim/fabric/Clx.h"

#include <algorithm>
#include <utility>

#include "benchsim/FaultSwitch.h"
#include "benchsim/fabric/ModelValues.h"

namespace fabric {

using regs::AdapterState;

const FaultSwitch kClxExitFails{
    "router.clx.exit_fails",
    "A link that has entered a low-power CLx state never returns to CL0, neither on traffic nor when its CLx "
    "enables are cleared (packets still cross it, and no exit is recorded), so the CLx exit check reads a lane "
    "adapter still in CLx, the CL2 and CL1 scripts (TD 4.010 to 4.013) find no return to CL0 once the exerciser "
    "ends the state and the exit initiation script (TD 4.016) finds no exit."};

const FaultSwitch kClxExitLeftToPartner{
    "router.clx.exit_left_to_partner",
    "A lane adapter in a CLx state that has a packet to send waits for its link partner to start the exit instead of "
    "starting it itself, so the CLx exit initiation script (TD 4.016) finds the exit initiated by the link partner."};
const FaultSwitch kClxNoIdleEntry{
    "router.clx.no_idle_entry",
    "The PM primary end of a link never initiates the entry into the CLx state both ends enable while the link "
    "idles (a partner's acknowledged request still enters it), so the CL2, CL1 and CL0s scripts (TD 4.010, 4.012, "
    "4.014) and the exit initiation script (TD 4.016) find no entry."};

LinkPower::LinkPower(Recorder recorder) : m_Recorder(std::move(recorder)) {}

void LinkPower::reset(Clock::time_point now)
{
    // Training ends any state without an exit: the lanes' own records tell it.
    m_Allowed.reset();
    m_Since = now;
    m_LastTraffic = now;
    m_Requested.reset();
    m_In.reset();
}

std::optional<LowPowerEntry> LinkPower::due(Clock::time_point now) const
{
    if (m_Requested)
        return m_Requested;
    const Clock::time_point idleFrom = std::max(m_Since, m_LastTraffic) + model::kClxEntryIdle;
    if (!m_Allowed || m_IdleEntryFails || now < idleFrom)
        return std::nullopt;
    return LowPowerEntry{*m_Allowed, m_PrimaryUpstream, idleFrom};
}

void LinkPower::record(ClxRecord::Kind kind, const LowPowerEntry& entry, bool upstreamEnd,
                       Clock::time_point when) const
{
    if (m_Recorder)
        m_Recorder(ClxRecord{kind, entry.state, upstreamEnd}, when);
}

void LinkPower::settle(Clock::time_point now)
{
    if (m_In)
        return;
    m_In = due(now);
    if (m_In)
        record(ClxRecord::Kind::Entry, *m_In, m_In->upstreamEnd, m_In->at);
}

void LinkPower::leave(bool upstreamEnd, Clock::time_point now, bool exitFails)
{
    if (exitFails)
        return;
    if (m_In)
        record(ClxRecord::Kind::Exit, *m_In, upstreamEnd, now);
    m_In.reset();
    m_Requested.reset();
}

void LinkPower::allow(std::optional<AdapterState> deepest, bool primaryUpstream, bool writerUpstream,
                      Clock::time_point now, bool exitFails, bool idleEntryFails)
{
    settle(now);
    m_PrimaryUpstream = primaryUpstream;
    m_IdleEntryFails = idleEntryFails;
    if (deepest == m_Allowed)
        return;
    leave(writerUpstream, now, exitFails);
    m_Allowed = deepest;
    m_Since = now;
}

void LinkPower::traffic(bool senderUpstream, Clock::time_point now, bool exitFails)
{
    settle(now);
    leave(senderUpstream, now, exitFails);
    m_LastTraffic = now;
}

void LinkPower::request(AdapterState state, bool requesterUpstream, Clock::time_point now, bool exitFails)
{
    settle(now);
    if (m_In && m_In->state == state)
        return;
    leave(requesterUpstream, now, exitFails);
    if (m_In)
        return;
    m_Requested = LowPowerEntry{state, requesterUpstream, now};
    settle(now);
}

std::optional<LowPowerEntry> LinkPower::current(Clock::time_point now) const
{
    if (m_In)
        return m_In;
    return due(now);
}

} // namespace fabric
