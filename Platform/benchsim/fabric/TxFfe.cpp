#include "benchsim/fabric/TxFfe.h"

#include "benchsim/FaultSwitch.h"
#include "benchsim/fabric/Adapter.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/Link.h"
#include "benchsim/fabric/Router.h"
#include "benchsim/fabric/SidebandRegisters.h"

namespace fabric {

using namespace regs;

const FaultSwitch kClockSwitchDoneLane1{
    "router.tbt3.clock_switch_done_lane1",
    "A TBT3-compatible router's ports never set Clock Switch Done for lane 1 in the Gen 2/3 TxFFE sideband "
    "register, so the lane initialisation test's lane 1 check fails."};

const FaultSwitch kRetimerClockSwitchNotDone{
    "router.retimers.clock_switch_not_done",
    "The on-board re-timers of the router under test's ports never set Clock Switch Done in their Gen 2/3 TxFFE "
    "sideband register, so TD 4.005's re-timer checks at Gen 2 and Gen 3 fail (4.1.2.5.5)."};

namespace {

// `lane0Done`, `lane1Done`: whether a trained lane shows Clock Switch Done.
std::uint32_t TrainedLanes(const Adapter& lane0, Clock::time_point now, bool lane0Done, bool lane1Done)
{
    const Link* link = lane0.link();
    if (!link || !link->connected() || !link->up(now) || link->speedCode() == SpeedCodeOf(4))
        return 0;
    std::uint32_t value = 0;
    if (LaneTrained(link->state(lane0, now)))
        value |= TXFFE_RX_LOCKED_LANE0 | (lane0Done ? TXFFE_CLOCK_SWITCH_DONE_LANE0 : 0);
    const Adapter* lane1 = lane0.router().adapter(lane0.number() + 1u);
    if (lane1 && lane1->isLane() && lane1->lane() == 1 && LaneTrained(link->state(*lane1, now)))
        value |= TXFFE_RX_LOCKED_LANE1 | (lane1Done ? TXFFE_CLOCK_SWITCH_DONE_LANE1 : 0);
    return value;
}

} // namespace

std::uint32_t TxFfeOf(const Adapter& lane0, Clock::time_point now)
{
    const Router& router = lane0.router();
    return TrainedLanes(lane0, now, true, !(router.tbt3Compatible() && router.fabric().fault(kClockSwitchDoneLane1)));
}

std::uint32_t RetimerTxFfeOf(const Adapter& lane0, Clock::time_point now)
{
    const Router& router = lane0.router();
    const bool done = !router.fabric().faultAt(router, kRetimerClockSwitchNotDone);
    return TrainedLanes(lane0, now, done, done);
}

} // namespace fabric
