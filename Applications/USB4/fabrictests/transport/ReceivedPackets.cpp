#include "fabrictests/transport/ReceivedPackets.h"

#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabricsvc/controlport/USB4ControlPortAccess.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/packets/PlugEventPacket.h"
#include "groundwork/FormattedString.h"

bool TunneledPacketWaits(std::uint16_t ring)
{
    bool waiting = false;
    HALCheckIfTunneledPacketReceived(&waiting, ring, true);
    return waiting;
}

unsigned DrainReceivedPackets(std::uint16_t ring, const std::function<void(std::span<const std::uint8_t>)>& onData)
{
    ReceivedTraffic batch;
    ReceivedTrafficVectorCleaner cleaner(batch);
    HALGetRxRing(batch, ring, false);
    if (!batch || batch->empty()) {
        ConfigLog().Write(TEST_STATUS_WARNING, "No Data Received for compare");
        return 0;
    }
    unsigned handled = 0;
    for (ITrafficPair const* pair : *batch) {
        IUSB4Packet* packet = pair != nullptr ? pair->GetPacket() : nullptr;
        if (packet == nullptr)
            continue;
        if (packet->Type() == USB4_HOT_PLUG_EVENT) {
            HALSetProcessedHotPlugPacket(static_cast<ConfigPacketPlugEvent*>(packet));
            HALProcessPlugPacket(false);
            continue;
        }
        if (packet->Type() != USB4_DATA_PACKET) {
            ConfigLog().Info("Found unexpected packet: \n%s",
                             CFormattedString("packet of type %u", unsigned(packet->Type())).Text());
            continue;
        }
        const auto* bytes = static_cast<const std::uint8_t*>(packet->ObjectBuffer());
        onData(std::span<const std::uint8_t>(bytes, packet->ObjectLength()));
        ++handled;
    }
    return handled;
}
