#pragma once
// Finding one's way through the tree behind the selected host controller:
// the port above a device, a hub's port count, a device re-enumerated behind
// its parent port, and two capabilities of the device under test.
#include "buskit/ReturnCode.h"

#include <cstdint>
#include <utility>

class CPort;
class CXhciDevice;
class CXhciHubDevice;
class CXhciTestServices;

// The port the device hangs on (a hub port or a root port); null when none.
CPort* GetParentPortObject(CXhciDevice* device);
// The hub's port count (from the descriptor when one is given, else read) and the read's status.
std::pair<std::uint8_t, RETURN_CODE> GetPortCount(CXhciHubDevice* hub, const void* hubDescriptor);
// Re-enumerates the device's parent port until the same device (identity and
// place) comes back; the device under test is let go while the old device is
// freed and set to the one found again. Null when it cannot be found.
CXhciDevice* ZelHelper_ReEnumeratePort(CXhciTestServices* services, CXhciDevice** device, bool powerCycle);
// Whether the BOS holds a SuperSpeedPlus capability; throws when the BOS cannot be read.
bool IsGen2Capable(CXhciDevice* device);
RETURN_CODE Check_LTMCapability(bool* ltmCapable);
