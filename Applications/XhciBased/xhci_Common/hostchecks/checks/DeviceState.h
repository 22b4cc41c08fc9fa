#pragma once
// Bringing the device under test into a USB device state, and handing a test
// the stack and the device under test.
#include "buskit/ReturnCode.h"
#include "hostprobe/engine/EnumerationTypes.h"

#include <cstdint>

class CXhciDevice;
class CXhciTestServices;

// From the state recorded on the device to `target` (configValue only for
// the configured state); the state is recorded on success. The last
// procedure's status, or 0x80000000 without a device, speed or configuration value.
RETURN_CODE ZelDevice_InitializeDeviceState(EDeviceState target, std::uint8_t configValue);
// The helper's stack and device under test; true when both exist (or no USB traffic is wanted).
bool ZelDevice_ValidatePointers(CXhciTestServices*& services, CXhciDevice*& device);
