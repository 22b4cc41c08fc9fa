#pragma once
// The number of configurations a device declares, in its device descriptor or
// (other speed) its device qualifier: shared by the free procedure and the
// helper's own count.
#include "buskit/ReturnCode.h"

#include <cstdint>

class CXhciDevice;

namespace hostchecks {

// The read's result; a too-short read becomes 0x8000400B and, like any
// failure, logs "Failed to get the device ...descriptor". warningAccepted
// takes a result with the warning bit whatever its length.
RETURN_CODE ReadDeclaredConfigurations(CXhciDevice* device, std::uint8_t& count, bool otherSpeed,
                                       bool warningAccepted);

} // namespace hostchecks
