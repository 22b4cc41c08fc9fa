#pragma once
// Choosing the device under test: which enumerated devices and hubs suit a
// test type, the operator's choice among them (or the host ports for link
// suites), and why nothing could be chosen.
#include "hostchecks/suite/TestTypes.h"
#include "hostprobe/device/UsbDeviceTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class CXhciDevice;

// The candidates of a test type, devices first, then hubs; the vector does not own them.
struct DeviceSelectionList {
    bool enhancedSpeedSeen = false; // a device or hub ran at an Enhanced SuperSpeed
    bool lowFullHighSeen = false;   // one ran at low, full or high speed
    std::unique_ptr<std::vector<CXhciDevice*>, std::function<void(std::vector<CXhciDevice*>*)>> devices;
};

DeviceSelectionList ZelHelper_GetDeviceSelectionList(EZelTestTypes type);
// The chosen candidate (none for the host ports), and whether a choice was made.
std::pair<CXhciDevice*, bool> ZelHelper_PromptUserSelectDevice(EZelTestTypes type,
                                                               const std::vector<CXhciDevice*>& devices,
                                                               bool skipPreselection, std::uint16_t vendorId,
                                                               std::uint16_t productId);
bool SelectDeviceUnderTest(EZelTestTypes type, bool skipPreselection, std::uint16_t vendorId,
                           std::uint16_t productId);
// Whether the port the device hangs on is one the operator can reach. Throws
// ZelRunTimeException when its place in the tree cannot be told.
bool DeviceHasAccessibleUSPort(CXhciDevice& device);
// False (with a warning) when the device's speed cannot be read.
bool ZelHelper_CheckLegalDeviceSpeed(CXhciDevice& device, ZELE_USB_DEVICE_SPEED& speed);
// "%sTests will run on Host Ports." for the link test types.
void LogTestsRunOnHostPorts(EZelTestTypes type);
