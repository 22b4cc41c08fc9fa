#include "benchsim/fabric/ConnectionManagerView.h"

#include "benchsim/FaultSwitch.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/Router.h"
#include "benchsim/fabric/RouterRegisters.h"

namespace fabric {

using namespace regs;

const FaultSwitch kTbt3Lane1Hidden{
    "router.tbt3.lane1_hidden",
    "TBT3-compatible device routers hide their lane 1 adapters from a TBT3 connection manager, so TD 13.2.001 counts "
    "one lane adapter and finds it unpaired (13.3.1.1, 13.3.1.3)."};
const FaultSwitch kTbt3AllPcieExposed{
    "router.tbt3.all_pcie_exposed",
    "TBT3-compatible device routers show a TBT3 connection manager every PCIe adapter, so TD 13.2.001 counts two "
    "PCIe downstream adapters on the device bench (13.3.1.2)."};
const FaultSwitch kUsb4CmTbt3ViewKept{
    "router.usb4_cm.tbt3_view_kept",
    "TBT3-compatible device routers keep the TBT3 view after a USB4 connection manager enumerated them, so TD "
    "13.2.001's counts under the USB4 connection manager fall short of the VIF's (13.3.1.4)."};

namespace {

constexpr unsigned kTbt3LaneAdapters = 4; // two USB4 ports

// Adapters of `adapter`'s type numbered below it.
unsigned RankAmongItsType(const Router& router, const Adapter& adapter)
{
    unsigned rank = 0;
    for (unsigned number = 1; number < adapter.number(); ++number)
        if (const Adapter* other = router.adapter(number); other && other->type() == adapter.type())
            ++rank;
    return rank;
}

bool ShownToTbt3ConnectionManager(const Router& router, const Adapter& adapter)
{
    const Fabric& fabric = router.fabric();
    switch (adapter.type()) {
    case AdapterType::Lane:
        return RankAmongItsType(router, adapter) < kTbt3LaneAdapters &&
               !(adapter.lane() == 1 && fabric.fault(kTbt3Lane1Hidden));
    case AdapterType::PcieUp:
    case AdapterType::PcieDown:
        return fabric.fault(kTbt3AllPcieExposed) || RankAmongItsType(router, adapter) == 0;
    case AdapterType::DpIn:
    case AdapterType::DpOut:
        return true;
    default:
        return false;
    }
}

} // namespace

bool ShownToConnectionManager(const Router& router, const Adapter& adapter)
{
    if (!router.tbt3Compatible() || router.isHost())
        return true;
    const bool usb4Cm = fields::Get(router.routerRegister(ROUTER_CS_4), ROUTER_CS_4_CM_USB4_VERSION_MASK) != 0;
    if (usb4Cm && !router.fabric().fault(kUsb4CmTbt3ViewKept))
        return true;
    return ShownToTbt3ConnectionManager(router, adapter);
}

} // namespace fabric
