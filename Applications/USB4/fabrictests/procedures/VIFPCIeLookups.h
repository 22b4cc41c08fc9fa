#pragma once
// The PCIe values the VIF declares: a port's PCIe tunnelling support and its
// router's PCIe switch, and a router's endpoints with the first one's IDs and
// class code. Device/vendor ID words hold the device ID in bits 31:16.
#include <cstdint>

class CVendorInfoFile;

// True when both outputs are not 0.
bool getVIFPCIeVars(const CVendorInfoFile& vif, std::uint16_t componentNumber, std::uint16_t routerIndex,
                    std::uint16_t& tunnelingSupport, std::uint32_t& deviceVendorId);
// True when the router declares no endpoint or the first endpoint's three values are present.
bool getVIFPCIeEP(const CVendorInfoFile& vif, std::uint16_t routerIndex, std::uint16_t& endpointCount,
                  std::uint16_t& endpointNumber, std::uint32_t& deviceVendorId, std::uint16_t& classCode);
