#pragma once
// The USB3 Gen T adapter capability (Usb3GenTRegisters.h) with the Gen T ports the bench names.
// No Gen T tunnel is modelled, so every port stays as reset leaves it: RxDetect, no active link
// rate, available, nothing enabled; what the connection manager writes (Bundle Weight, a port's
// U2CL2 and Link Commands Aggregation enables, Valid and Path Enable) it keeps.

#include <cstdint>

namespace fabric {

class ConfigSpace;
class Fabric;
struct ProtocolAdapterSpec;

// The capability's registers at `base`, its header (ID 4, no next capability) included.
void LayOutUsb3GenT(ConfigSpace& space, std::uint16_t base, const ProtocolAdapterSpec& spec, const Fabric& fabric);

} // namespace fabric
