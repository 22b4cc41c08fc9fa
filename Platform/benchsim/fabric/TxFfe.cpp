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

std::uint32_t TxFfeOf(const Adapter& lane0, Clock::time_point now)
{
    const Link* link = lane0.link();
    const Router& router = lane0.router();
    if (!link || !link->connected() || !link->up(now) || link->speedCode() == SpeedCodeOf(4))
        return 0;
    std::uint32_t value = 0;
    if (LaneTrained(link->state(lane0, now)))
        value |= TXFFE_RX_LOCKED_LANE0 | TXFFE_CLOCK_SWITCH_DONE_LANE0;
    const Adapter* lane1 = router.adapter(lane0.number() + 1u);
    if (lane1 && lane1->isLane() && lane1->lane() == 1 && LaneTrained(link->state(*lane1, now))) {
        value |= TXFFE_RX_LOCKED_LANE1;
        if (!(router.tbt3Compatible() && router.fabric().fault(kClockSwitchDoneLane1)))
            value |= TXFFE_CLOCK_SWITCH_DONE_LANE1;
    }
    return value;
}

} // namespace fabric
