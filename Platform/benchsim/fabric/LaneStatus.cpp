/*
 * Computes what a read of a lane adapter's configuration dword returns: LaneStatus picks a helper
 * by offset, and the helper replaces the fields that the model owns and passes the other stored
 * bits through. The values are worked out at each call from the port's abilities, its Link and the
 * active faults at `now`; nothing is cached or written back. The port-level dwords are overlaid on
 * lane 0 only, and an offset without a helper returns as stored.
 */
#include "benchsim/fabric/LaneStatus.h"

#include "benchsim/FaultSwitch.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/Adapter.h"
#include "benchsim/fabric/LinkRegisterLayout.h"
#include "benchsim/fabric/Link.h"
#include "benchsim/fabric/PortAbilities.h"
#include "benchsim/fabric/Router.h"

namespace fabric {

using namespace regs;
using fields::Flag;
using fields::Replace;

const FaultSwitch kClxNotAdvertised{
    "router.lane.clx_not_advertised",
    "A lane adapter's LANE_ADP_CS_0 shows none of the CLx states the product supports (the link still enters "
    "them), so the low-power tests log that the VIF incorrectly reports the state's support."};

const FaultSwitch kLane1SpeedsDiffer{
    "router.lane.lane1_speeds_differ",
    "A USB4 port's Lane 1 adapter leaves Gen 3 out of its Supported Link Speeds (LANE_ADP_CS_0) while its Lane 0 "
    "adapter lists it (the link still runs at Gen 3), so TD 8.002 fails the lane 1 comparison (8.2.2.3.9) and the "
    "Gen 3 bit (8.2.2.3.7)."};

namespace {

// The two faults change only this reported value: Link negotiates from AbilitiesOf itself, so a
// Gen 3 bit hidden here on lane 1 does not slow the training.
std::uint32_t Support(const Adapter& lane, std::uint32_t stored)
{
    const PortAbilities abilities = AbilitiesOf(lane);
    const bool shownWithoutGen3 = lane.lane() == 1 && lane.router().fabric().fault(kLane1SpeedsDiffer);
    std::uint32_t value = Replace(stored, LANE_ADP_CS_0_SUPPORTED_SPEEDS_MASK,
                                  shownWithoutGen3 ? abilities.speeds & ~SpeedCodeOf(3) : abilities.speeds);
    value = Replace(value, LANE_ADP_CS_0_SUPPORTED_WIDTHS_MASK, abilities.widths);
    const bool shown = !lane.router().fabric().fault(kClxNotAdvertised);
    value = Flag(value, LANE_ADP_CS_0_CL0S_SUPPORT, shown && abilities.clx.cl0s);
    value = Flag(value, LANE_ADP_CS_0_CL1_SUPPORT, shown && abilities.clx.cl1);
    return Flag(value, LANE_ADP_CS_0_CL2_SUPPORT, shown && abilities.clx.cl2);
}

// Low-power states count as trained, so a lane in CL0s, CL1 or CL2 keeps showing its speed and
// width.
bool Trained(AdapterState state)
{
    return state != AdapterState::Disabled && state != AdapterState::Training && state != AdapterState::CLd;
}

std::uint32_t Control(const Adapter& lane, std::uint32_t stored, Clock::time_point now)
{
    // An adapter may have no link. Its state is then Disabled or CLd, neither of which is trained,
    // so the uses of `link` guarded by `trained` below never meet a null pointer.
    const Link* link = lane.link();
    const AdapterState state =
        link ? link->state(lane, now) : (lane.laneDisabled() ? AdapterState::Disabled : AdapterState::CLd);
    const bool trained = Trained(state);
    std::uint32_t value = Replace(stored, LANE_ADP_CS_1_ADAPTER_STATE_MASK, static_cast<std::uint32_t>(state));
    value = Replace(value, LANE_ADP_CS_1_CURRENT_SPEED_MASK, trained ? link->speedCode() : 0);
    return Replace(value, LANE_ADP_CS_1_NEGOTIATED_WIDTH_MASK, trained ? link->negotiatedWidth(lane, now) : 0);
}

constexpr std::uint32_t kVersion2PortStatusBits = 0xFFF00000;

std::uint32_t PortStatus(const Adapter& lane0, std::uint32_t stored, Clock::time_point now)
{
    // Cleared from the stored value before the live bits are ORed in; a bit left out of this mask
    // would stay set once software had written it.
    constexpr std::uint32_t kLinkBits = PORT_CS_18_BE | PORT_CS_18_TCM | PORT_CS_18_CPS | PORT_CS_18_RS_FEC_GEN2 |
                                        PORT_CS_18_RS_FEC_GEN3 | PORT_CS_18_CABLE_GEN3 | PORT_CS_18_CABLE_GEN4 |
                                        PORT_CS_18_CSA | PORT_CS_18_TIP;
    const Link* link = lane0.link();
    std::uint32_t value = (stored & ~kLinkBits) | (link ? link->portStatus(lane0, now) : 0);
    // The cable and asymmetric bits are a version 2 layout: reserved, reading 0, before it.
    if (lane0.router().version() < 2)
        value &= ~kVersion2PortStatusBits;
    // CPS comes from the port's own abilities, with or without a link, and so is set after the
    // link's bits are merged.
    return Flag(value, PORT_CS_18_CPS, AbilitiesOf(lane0).clx.any());
}

std::uint32_t PortControl(const Adapter& lane0, std::uint32_t stored, Clock::time_point now)
{
    const Link* link = lane0.link();
    // The start bit reads 1 only while a transition started on this adapter is pending, whatever
    // the stored dword holds.
    return Flag(stored, PORT_CS_19_START_ASYM, link && link->asymmetricStartPending(lane0, now));
}

} // namespace

std::uint32_t LaneStatus(const Adapter& lane, std::uint32_t offset, std::uint32_t stored, Clock::time_point now)
{
    switch (offset) {
    case kLaneSupportDword:
        return Support(lane, stored);
    case kLaneControlDword:
        return Control(lane, stored, now);
    case kPortStatusDword:
        return lane.lane() == 0 ? PortStatus(lane, stored, now) : stored;
    case kPortControlDword:
        return lane.lane() == 0 ? PortControl(lane, stored, now) : stored;
    default:
        return stored;
    }
}

} // namespace fabric
