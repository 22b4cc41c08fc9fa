#include "benchsim/fabric/Usb3GenTCapability.h"

#include "benchsim/FaultSwitch.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/fabric/Capability.h"
#include "benchsim/fabric/ConfigSpace.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/FabricSpec.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/Usb3GenTRegisters.h"

namespace fabric {

using namespace regs;
using fields::Make;

const FaultSwitch kGenTPortNumberRepeated{
    "router.gen_t.port_number_repeated",
    "A USB3 Gen T Down adapter's Gen T ports all report the first one's Gen T Port Number, so two ports of one host "
    "controller name one {USB3 Host Controller Index, Gen T Port Number} tuple and TD 8.002 on a host fails "
    "(8.2.2.5.2.1)."};
const FaultSwitch kGenTPortLinkStateU0{
    "router.gen_t.port_link_state_u0",
    "A USB3 Gen T adapter's Gen T ports come out of reset in Port Link State U0 (0) with no link partner instead of "
    "RxDetect (5), so TD 8.002 fails their Port Link State row (8.2.2.5.2.1)."};

void LayOutUsb3GenT(ConfigSpace& space, std::uint16_t base, const ProtocolAdapterSpec& spec, const Fabric& fabric)
{
    const auto ports = static_cast<std::uint32_t>(spec.genTPorts.size());
    space.define(base + ADP_USB3_GT_CS_0,
                 CapabilityHeader(CapabilityId::Adapter, 0) | Make(ADP_USB3_GT_CS_0_PORT_COUNT_MASK, ports), 0);
    space.define(base + ADP_USB3_GT_CS_1, 0, ADP_USB3_GT_CS_1_BUNDLE_WEIGHT_MASK);
    const std::uint32_t linkState = fabric.fault(kGenTPortLinkStateU0) ? 0 : GEN_T_PLS_RX_DETECT;
    const bool repeated = fabric.fault(kGenTPortNumberRepeated);
    for (std::uint32_t p = 0; p < ports; ++p) {
        const GenTPortSpec& port = spec.genTPorts[p];
        const std::uint8_t number = repeated ? spec.genTPorts.front().number : port.number;
        const auto at = static_cast<std::uint16_t>(base + ADP_USB3_GT_PORTS + ADP_USB3_GT_PORT_DWORDS * p);
        space.define(at + ADP_USB3_GT_PORT_CS_0,
                     Make(ADP_USB3_GT_PORT_CS_0_PLS_MASK, linkState) |
                         Make(ADP_USB3_GT_PORT_CS_0_MAX_TX_RATE_MASK, model::kGenTMaxLinkRate) |
                         Make(ADP_USB3_GT_PORT_CS_0_MAX_RX_RATE_MASK, model::kGenTMaxLinkRate) |
                         Make(ADP_USB3_GT_PORT_CS_0_HC_INDEX_MASK, port.controller) |
                         Make(ADP_USB3_GT_PORT_CS_0_PORT_NUMBER_MASK, number),
                     0);
        space.define(at + ADP_USB3_GT_PORT_CS_1, 0, ADP_USB3_GT_PORT_CS_1_WRITABLE);
    }
}

} // namespace fabric
