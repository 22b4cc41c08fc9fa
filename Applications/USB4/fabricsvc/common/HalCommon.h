#pragma once
// Small helpers of the HAL functions, the transmit ring and the tests.

#include "fabricsvc/packets/PacketTypes.h"
#include "fabricsvc/texts/USB4Values.h"
#include "groundwork/SafeString.h"

namespace common {

// "PATH", "PORT", "DEVICE" or "COUNTERS" in any case; any other name throws.
EUSB4ConfigurationSpace HALConfigSpaceToEnum(char const* name);
// The adapter type's display name, with "Upstream " or "Downstream " where it has a direction and one is asked for.
CSafeString HALAdapterTypeFormatString(EUSB4AdapterType type, bool withDirection);
// memcpy that throws for a null pointer; returns the destination.
void* HALMemcpy_s(void* destination, void const* source, unsigned long length);

} // namespace common
