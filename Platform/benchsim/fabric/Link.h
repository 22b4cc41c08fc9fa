#pragma once
// A USB4 link: the cable between a downstream port's lane pair and the
// upstream port's lane pair of the router below. It carries packets only in
// CL0. It trains to CL0 a training time after it is connected or re-enabled,
// runs at its generation's speed, x1 until lane bonding joins lane 1 to
// lane 0 (x2; a Gen 4 link is x2 from the start), and goes down when its
// cable comes out or a lane 0 adapter at either end is disabled.

#include <optional>

#include "benchsim/fabric/FabricSpec.h"
#include "benchsim/fabric/LaneRegisters.h"
#include "groundwork/Clock.h"

class FaultSwitch;

namespace fabric {

class Adapter;
class Router;

class Link
{
public:
    // `downstream` and `upstream` are the lane 0 adapters of the two ports.
    Link(Adapter& downstream, Adapter& upstream, const LinkSpec& spec);

    Adapter& downstream() const noexcept { return m_Downstream; }
    Adapter& upstream() const noexcept { return m_Upstream; }
    Router& parent() const;
    Router& child() const;
    const LinkSpec& spec() const noexcept { return m_Spec; }

    bool connected() const noexcept { return m_Connected; }
    void setConnected(bool connected) noexcept { m_Connected = connected; }
    // Neither lane 0 is disabled and the cable is in.
    bool usable() const;
    // Starts training at `when`; the link reaches CL0 a training time later.
    void train(Clock::time_point when);
    void goDown();
    // Retrains as one x2 link from `now`.
    void bond(Clock::time_point now);
    bool bonded() const noexcept { return m_Bonded; }
    bool canBond() const;

    bool up(Clock::time_point now) const { return m_UpAt && now >= *m_UpAt; }
    std::optional<Clock::time_point> upAt() const noexcept { return m_UpAt; }

    // What a lane adapter of this link reports at `now`.
    regs::AdapterState state(const Adapter& lane, Clock::time_point now) const;
    std::uint32_t negotiatedWidth(Clock::time_point now) const;
    std::uint32_t speedCode(Clock::time_point now) const;
    // PORT_CS_18 Bonding Enabled: both ends can bond over a link in CL0.
    bool bondingEnabled(Clock::time_point now, bool faulted) const;

private:
    Adapter& m_Downstream;
    Adapter& m_Upstream;
    LinkSpec m_Spec;
    bool m_Connected = true;
    bool m_Bonded = false;
    std::optional<Clock::time_point> m_UpAt;
};

} // namespace fabric
