#include "benchsim/fabric/SidebandLinkConfiguration.h"

#include "benchsim/FaultSwitch.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/fabric/Adapter.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/Link.h"
#include "benchsim/fabric/LinkRegisterLayout.h"
#include "benchsim/fabric/PortAbilities.h"
#include "benchsim/fabric/Router.h"
#include "benchsim/fabric/SidebandRegisters.h"

namespace fabric {

using namespace regs;
using fields::Get;

const FaultSwitch kAsymmetricDecisionsSwapped{
    "router.asymmetric.decisions_swapped",
    "The router under test's ports report an asymmetric link's decision in the wrong bit of their Link "
    "Configuration (three transmitters as Asymmetric Decision (Rx), three receivers as (Tx)), so TD 4.005's sideband "
    "checks of an asymmetric mode find both decisions wrong."};

const FaultSwitch kTbt3SpeedsClaimed{
    "router.sideband.tbt3_speeds_claimed",
    "The router under test's ports set TBT3-Compatible Speeds Support in their Link Configuration although the "
    "router supports no TBT3 (TBT3 Not Supported set), so TD 4.005's sideband checks of a product without TBT3 "
    "compatibility fail (4.1.1.3.3.24)."};
const FaultSwitch kVersion1FieldsSet{
    "router.sideband.v1_version2_fields",
    "The version 1 router under test's ports fill the Link Configuration bits only version 2 routers define (Gen 4 "
    "and asymmetric support), so TD 4.005's sideband checks find them not reserved (4.1.1.3.3.6)."};

namespace {

std::uint32_t If(bool condition, std::uint32_t bit)
{
    return condition ? bit : 0;
}

// What the two ends decided when the link last trained; nothing while it is down.
std::uint32_t Decisions(const Adapter& lane0, const Adapter* lane1, Clock::time_point now)
{
    const Link* link = lane0.link();
    if (!link || !link->connected() || !link->up(now))
        return 0;
    const std::uint32_t width = link->negotiatedWidth(lane0, now);
    const Router& router = lane0.router();
    const bool swapped = router.fabric().faultAt(router, kAsymmetricDecisionsSwapped);
    const std::uint32_t tx = swapped ? NEGOTIATED_WIDTH_ASYM_RX : NEGOTIATED_WIDTH_ASYM_TX;
    const std::uint32_t rx = swapped ? NEGOTIATED_WIDTH_ASYM_TX : NEGOTIATED_WIDTH_ASYM_RX;
    return LINK_CONF_ENABLING_DECISION_LANE0 |
           If(lane1 && LaneTrained(link->state(*lane1, now)), LINK_CONF_ENABLING_DECISION_LANE1) |
           If(width == tx, LINK_CONF_ASYMMETRIC_DECISION_TX) | If(width == rx, LINK_CONF_ASYMMETRIC_DECISION_RX);
}

} // namespace

std::uint32_t LinkConfigurationOf(const Adapter& lane0, Clock::time_point now)
{
    const Router& router = lane0.router();
    const Adapter* lane1 = router.adapter(lane0.number() + 1u);
    if (lane1 && (!lane1->isLane() || lane1->lane() != 1))
        lane1 = nullptr;
    const PortAbilities abilities = AbilitiesOf(lane0);
    const std::uint32_t targetSpeeds = Get(lane0.stored(kLaneControlDword), LANE_ADP_CS_1_TARGET_SPEED_MASK);
    const std::uint32_t speeds = abilities.speeds & targetSpeeds;
    const std::uint32_t portControl = lane0.stored(kPortControlDword);

    std::uint32_t value = Decisions(lane0, lane1, now);
    value |= If(!lane0.laneDisabled(), LINK_CONF_ENABLING_REQUEST_LANE0) |
             If(lane1 && !lane1->laneDisabled(), LINK_CONF_ENABLING_REQUEST_LANE1) |
             If((speeds & SpeedCodeOf(3)) != 0, LINK_CONF_GEN3_SUPPORT) |
             If((portControl & PORT_CS_19_RS_FEC_GEN2) != 0, LINK_CONF_RS_FEC_REQUEST_GEN2) |
             If((portControl & PORT_CS_19_RS_FEC_GEN3) != 0, LINK_CONF_RS_FEC_REQUEST_GEN3) |
             If(router.spec().sideband == SidebandChannel::Usb4, LINK_CONF_USB4_SIDEBAND_CHANNEL) |
             If(!router.spec().tbt3NotSupported || router.fabric().faultAt(router, kTbt3SpeedsClaimed),
                LINK_CONF_TBT3_SPEEDS);
    if (router.version() >= 2) {
        const Link* link = lane0.link();
        const std::uint32_t asymmetric = link ? link->asymmetricRequest(lane0)
                                              : Get(lane0.stored(kLaneControlDword), LANE_ADP_CS_1_TARGET_ASYM_MASK);
        value |= If((speeds & SpeedCodeOf(4)) != 0, LINK_CONF_GEN4_SUPPORT) |
                 If((abilities.widths & SUPPORTED_WIDTH_ASYM_TX) != 0, LINK_CONF_ASYMMETRIC_SUPPORT_3TX) |
                 If((abilities.widths & SUPPORTED_WIDTH_ASYM_RX) != 0, LINK_CONF_ASYMMETRIC_SUPPORT_3RX) |
                 If(asymmetric == TARGET_ASYM_TX, LINK_CONF_REQUEST_ASYMMETRIC_TX) |
                 If(asymmetric == TARGET_ASYM_RX, LINK_CONF_REQUEST_ASYMMETRIC_RX);
    } else if (router.fabric().faultAt(router, kVersion1FieldsSet)) {
        value |= LINK_CONF_GEN4_SUPPORT | LINK_CONF_ASYMMETRIC_SUPPORT_3TX | LINK_CONF_ASYMMETRIC_SUPPORT_3RX;
    }
    return value;
}

} // namespace fabric
