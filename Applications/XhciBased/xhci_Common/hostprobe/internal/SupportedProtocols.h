#pragma once
// The controller's Supported Protocol extended capabilities, walked from the
// pointer in HCCPARAMS1 along each capability's next pointer.
#include "buskit/ReturnCode.h"

#include <cstdint>
#include <functional>

class CTSInterface;

namespace hostprobe {

// Calls visit with each Supported Protocol capability's first dword (its
// revision) and third (its port range and protocol bits); visit returns true
// to stop the walk. A capability whose third dword cannot be read is skipped.
// The result of the last register read, or Failed without extended capabilities.
RETURN_CODE ForEachSupportedProtocol(CTSInterface& iface,
                                     const std::function<bool(std::uint32_t header, std::uint32_t ports)>& visit);

} // namespace hostprobe
