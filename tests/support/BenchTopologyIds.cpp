#include "BenchTopologyIds.h"

#include "benchsim/fabric/ControlPacketCodec.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/RouterRegisters.h"
#include "fabricsvc/hal/HALConfigSpace.h"

#include <string>

namespace benchtest {

void WriteTopologyIds(const fabric::Fabric& fabric, const fabric::Route& route, bool below)
{
    using namespace fabric::regs;
    const std::string text = route.text();
    const std::uint64_t id = route.value();
    EUSB4EventCode code = NO_ERROR;
    HALWriteDwordToUSB4ConfigSpace(text.c_str(), 0, "DEVICE", ROUTER_CS_2, static_cast<std::uint32_t>(id), &code);
    HALWriteDwordToUSB4ConfigSpace(text.c_str(), 0, "DEVICE", ROUTER_CS_3,
                                   static_cast<std::uint32_t>(id >> 32) | ROUTER_CS_3_VALID, &code);
    if (!below || route.depth() == fabric::kRouteLevels)
        return;
    for (std::uint8_t adapter = 1; adapter <= fabric::kMaxAdapter; ++adapter)
        if (fabric.hasRouter(route.child(adapter)))
            WriteTopologyIds(fabric, route.child(adapter));
}

} // namespace benchtest
