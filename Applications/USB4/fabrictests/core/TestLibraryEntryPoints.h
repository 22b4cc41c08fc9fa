#pragma once
// The entry points a USB4 suite calls by name: suite initialisation (normal,
// without host-interface initialisation, USB3 tunnelled), the PCIe segment
// prompt, the choice of the VIF component under test, and suite clean-up in
// the matching three forms. Every argument arrives as one 64-bit word (a
// value, or the address of a suite variable, of which only the bits the
// parameter needs are read or written); each returns 1 for success, 0 for
// failure.
#include <cstdint>

class CVendorInfoFile;

extern "C" {
// selectVif (8 bits); the VIF container; an ignored word; controllerType (SwitchControllerType, 8 bits).
std::uint32_t USB4Init(std::uint64_t selectVif, CVendorInfoFile** vifContainer, std::uint64_t ignored,
                       std::uint64_t controllerType);
std::uint32_t USB4InitNoCM(std::uint64_t selectVif, CVendorInfoFile** vifContainer, std::uint64_t ignored,
                           std::uint64_t controllerType);
// testType (EZelTestTypes, 32 bits); stackName (TS_STACK_NAME, 8 bits); hostCount (TS_HOST_COUNT, 8 bits).
std::uint32_t USB4InitUSB3Tunneled(std::uint64_t selectVif, CVendorInfoFile** vifContainer, std::uint64_t ignored,
                                   std::uint64_t controllerType, std::uint64_t testType, std::uint64_t ignored2,
                                   std::uint64_t stackName, std::uint64_t hostCount);
std::uint32_t USB4InitGetPCIeSegmentNumber(std::uint16_t* segmentOut);
// componentKind (8 bits): 0 router, 2 port; setupType (SETUP_TYPE).
std::uint32_t USB4SelectVIFContainerIndex(std::uint64_t enable, CVendorInfoFile* vif, std::uint64_t componentKind,
                                          std::int32_t* indexOut, std::uint64_t setupType);
std::uint32_t USB4ClearVIFContainerIndex(std::uint64_t ignored, std::int32_t* indexInOut);
// portIndex (16 bits): a VIF port component.
std::uint32_t USB4GetVIFRouterIndexForPort(std::uint64_t enable, CVendorInfoFile* vif, std::uint64_t portIndex,
                                           std::uint16_t* routerIndexOut);
std::uint32_t USB4Cleanup(CVendorInfoFile** vifContainer);
std::uint32_t USB4CleanupNoCM(CVendorInfoFile** vifContainer);
std::uint32_t USB4CleanupUSB3Tunneled(CVendorInfoFile** vifContainer);
}
