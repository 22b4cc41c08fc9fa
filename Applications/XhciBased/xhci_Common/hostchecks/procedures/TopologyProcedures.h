#pragma once
// Finding one's way through the tree behind the selected host controller:
// the port above a device, a hub's port count, a device re-enumerated behind
// its parent port, and two capabilities of the device under test.
#include "buskit/ReturnCode.h"
#include "buskit/UsbDescriptors.h"
#include "hostprobe/device/UsbDeviceTypes.h"

#include <cstdint>
#include <utility>

class CPort;
class CXhciDevice;
class CXhciHubDevice;
class CXhciTestServices;

// Logs every device of the tree: speed, whether a test device or a hub, route
// string and root port (and a MUTT's firmware version).
void PrintDeviceTopology();
// The first compliance test device of the kind (any hub depth); null when none.
CXhciDevice* FindComplianceDeviceAnyHubDepth(TS_DEVICE_TYPE kind);
// An Enhanced SuperSpeed compliance test device, switched up from a USB 2
// speed when needed; null after three failed attempts.
CXhciDevice* FindTunneledComplianceDeviceAndResetIf20(ZELE_USB_DEVICE_SPEED speed);
// ChangeMUTTSpeed of the first MUTT (at the hub depth), or 0 when none or the kind is low-speed.
int FindMUTTAndChangeSpeedIfNecessary(TS_DEVICE_TYPE kind, ZELE_USB_DEVICE_SPEED speed);
int FindMUTTAndChangeSpeedIfNecessary(TS_DEVICE_TYPE kind, ZELE_USB_DEVICE_SPEED speed, std::uint8_t hubDepth);
// A compliance test device at the speed, changing a MUTT's speed or asking
// the operator to try again (twice at most); null when there is none.
CXhciDevice* VerifyDeviceTopologyAnyHubDepth(ZELE_USB_DEVICE_SPEED speed);
// The port above the device that the operator can reach; throws when the tree is not as expected.
CPort* GetAccessibleUSPort(CXhciDevice& device);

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
