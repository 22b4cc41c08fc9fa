#include "PlugEvents.h"

#include "benchsim/hostif/HostInterface.h"
#include "fabricsvc/packets/PlugEventPacket.h"
#include "fabricsvc/packets/RouteString.h"
#include "fabricsvc/rings/RingManager.h"

#include <vector>

bool SendPlugEvent(fabric::Fabric& fabric, const char* routeText, std::uint8_t adapter, bool unplug)
{
    const ConfigPacketPlugEvent event(RouteString(routeText), adapter, unplug);
    std::vector<std::uint8_t> bytes(event.ObjectLength());
    event.ToBuffer(bytes.data());
    return fabric.hostInterface().rings().receive(0, {bytes, static_cast<std::uint8_t>(PDF_HOT_PLUG)});
}
