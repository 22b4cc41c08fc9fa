#pragma once
// Reading and changing the configuration state of the device under test on
// behalf of suites and tests.
#include "buskit/ReturnCode.h"
#include "buskit/UsbHelper.h"
#include "hostprobe/device/UsbDeviceTypes.h"

#include <cstdint>

class CXhciDevice;
class CXhciHubDevice;
class CXhciTestServices;

// How the device under test is powered.
enum TS_POWER_TYPE : std::uint8_t {
    PowerTypeNone = 0,
    PowerTypeStandardUsb = 1,
    PowerTypeTypeC = 2,
    PowerTypeDelivery = 3,
};

extern "C" {
// The number of (other-speed) configurations of the device under test; 1 success, 0 failure.
std::uint32_t ZelCommon_GetNumberOfConfigurations(std::uint8_t* count, std::uint64_t otherSpeed);
// The number of (other-speed) configurations the device really returns,
// counted by reading them; 0 when fewer than it declares, or on failure.
std::uint32_t ZelCommon_GetNumberOfConfigurationsByBruteForce(std::uint8_t* count, std::uint64_t otherSpeed);
}

RETURN_CODE ZelHelper_GetNumberOfConfigurationDeviceSupports(CXhciTestServices* services, CXhciDevice* device,
                                                             std::uint8_t* count, bool otherSpeed);
RETURN_CODE ZelHelper_BCDUSBofDevice(CXhciDevice* device, std::uint16_t* bcd);
// Switches a SuperMUTT-compatible device to another speed; the caller enumerates again. 1 success, 0 failure.
int ChangeMUTTSpeed(CXhciDevice* device, ZELE_USB_DEVICE_SPEED speed);
RETURN_CODE ZelHelper_EnableRemoteWakeupOnDevice(CXhciTestServices* services, CXhciDevice* device);
RETURN_CODE ZelHelper_EnableRemoteWakeupForConfig(CXhciTestServices* services, CXhciDevice* device,
                                                  std::uint8_t configValue);
// SET_CONFIGURATION, then GET_CONFIGURATION to check it; 0x80000000 when another value reads back.
RETURN_CODE ZelHelper_SetUserConfiguration(CXhciDevice* device, std::uint8_t configValue);
// Logs where the two halves of a USB 3 hub are.
void Print30HubsOrError(CXhciHubDevice* superSpeedHub, CXhciHubDevice* highSpeedHub);
// Asks the operator how the device under test is powered; 0, or 0x40000000.
RETURN_CODE ZelCommon_GetConnectionPowerType(UsbZelPointers* pointers, TS_POWER_TYPE* type);
// Whether the device under test has an other-speed configuration. Throws on invalid pointers.
bool DeviceHasOtherSpeedConfiguration();
