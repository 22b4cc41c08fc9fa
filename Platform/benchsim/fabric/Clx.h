#pragma once
// The low-power states of one link (CL0s, CL1, CL2). The link enters the
// deepest state both ends enable, once it has carried no traffic for a while,
// and leaves it for CL0 when a packet crosses it or the enables are cleared.

#include <optional>

#include "benchsim/fabric/LaneRegisters.h"
#include "groundwork/Clock.h"

class FaultSwitch;

namespace fabric {

extern const FaultSwitch kClxExitFails;

class LinkPower
{
public:
    // The link trained: it is in CL0 with no state allowed until told.
    void reset(Clock::time_point now);
    // The deepest state the link may enter now (CL0sTx standing for CL0s),
    // or none. `exitFails`: a link that has entered a state never leaves it.
    void allow(std::optional<regs::AdapterState> deepest, Clock::time_point now, bool exitFails);
    void traffic(Clock::time_point now, bool exitFails);
    // CL0, or the low-power state the link is in.
    regs::AdapterState state(Clock::time_point now, bool exitFails) const;

private:
    std::optional<regs::AdapterState> entered(Clock::time_point now) const;
    // Under the exit fault: the state the link entered stays.
    void latch(Clock::time_point now, bool exitFails) const;

    std::optional<regs::AdapterState> m_Allowed;
    Clock::time_point m_Since{};
    Clock::time_point m_LastTraffic{};
    mutable std::optional<regs::AdapterState> m_Stuck;
};

} // namespace fabric
