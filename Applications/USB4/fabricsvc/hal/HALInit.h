#pragma once
// The HAL's initialisation and release, and its small entry points. Every
// HAL function returns a TEST_STATUS (0 for success; above 0x3FFFFFFF a
// failure) or throws ZelRunTimeException with the abort status and its own
// text after logging the inner failure as an error.

#include "fabricsvc/hal/HALExport.h"
#include "fabricsvc/hostif/HostInterfaceAccess.h"
#include "groundwork/CustomUniquePtr.h"
#include "groundwork/TestStatus.h"

#include <vector>

// HALInitLib, HALInitHostInterface and HALSetHostInterfaceAccessDevice in one
// call, on a PCI segment. Throws nothing: a failure is printed and returned.
HAL_EXPORT TEST_STATUS HALInit(unsigned short pciSegment);
// Creates the logic manager (replacing, and destroying, one left from before).
HAL_EXPORT TEST_STATUS HALInitLib();
// Initialises PCI configuration access on the segment; fails when it already is.
HAL_EXPORT TEST_STATUS HALInitHostInterface(unsigned short pciSegment);
// Sets up the register window and builds the rings; a thrown status is returned.
HAL_EXPORT TEST_STATUS HALSetHostInterfaceAccessDevice();
HAL_EXPORT TEST_STATUS HALRelease();
HAL_EXPORT bool HALIsUSB4HostInitialized();

// The 16 header bytes of the device the last PCI search selected; buffer holds 16 bytes.
HAL_EXPORT TEST_STATUS HALGetSelectedDevicePCIHeader(void* buffer);
HAL_EXPORT TEST_STATUS HALSwitchDriverPOC();
HAL_EXPORT TEST_STATUS HALRollBackDriverPOC();
// A C++ owner, freed by this library's code: it keeps C++ linkage.
custom_unique_ptr<HostInterfaceAccess, HostInterfaceAccess> CreateHostInterfaceAccess();
// Asks the operator to choose a host router; each entry is vendor (15:0) and product (31:16).
HAL_EXPORT unsigned int showVIDPIDListMessageWindow(std::vector<unsigned int> const& identifiers);

HAL_EXPORT int FabricSvcMinimalInit();
HAL_EXPORT int FabricSvcHalInitRelease();
HAL_EXPORT int FabricSvcMinimalCleanup();
HAL_EXPORT unsigned int KestrelLibDoNothing();
