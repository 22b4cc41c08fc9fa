#pragma once
// What the PCIe path's set-up and tear-down share: the host router's route,
// the PCIe HopID, the set-ups with a host-to-hub link, and the check that
// every adapter of both records was found.
#include "fabrictests/procedures/PCIePath.h"

namespace pciepath {

inline constexpr const char* kHostRouter = "0 0 0 0 0 0 0";
inline constexpr std::uint16_t kPcieHopId = 8;
inline constexpr std::uint8_t kNoPcieAdapter = 255;
// Path Enable, bit 31 of the PCIe adapter capability's first dword.
inline constexpr unsigned int kPathEnable = 0x80000000;

// Set-ups 7, 9 and 11: host to hub (the second record), hub to the router behind it.
bool TwoHops(SETUP_TYPE type);

// Throws ZelRunTimeException naming the first adapter still 255: the first
// record's, then for two-hop set-ups the second's.
void RequireAdapters(SETUP_TYPE type, const TunnelingAdapters& pathAdapters,
                     const TunnelingAdapters& hostHopAdapters);

} // namespace pciepath
