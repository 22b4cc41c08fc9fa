#pragma once
// The standard and hub descriptors of a device: asked of the device, or
// copied from the built-in ones when the debug capabilities hard-code them.
// A request answers the device's RETURN_CODE (the byte count on success); a
// copy answers the number of bytes copied, never more than the built-in
// descriptor holds.
#include "buskit/ReturnCode.h"
#include "buskit/UsbDescriptors.h"
#include "hostchecks/common/HubDescriptors.h"

#include <cstdint>

class CXhciDevice;

RETURN_CODE ZelCommon_GetDeviceDescriptor(ZEL_USB_DEVICE_DESCRIPTOR& descriptor, CXhciDevice* device,
                                          std::uint16_t length);
// The 10-byte device qualifier.
RETURN_CODE ZelCommon_GetDeviceQualifierDescriptor(void* descriptor, CXhciDevice* device);
// length bytes of configuration index (its other-speed form when asked) into descriptor.
RETURN_CODE ZelCommon_GetConfigDescriptor(void* descriptor, std::uint16_t length, std::uint8_t index,
                                          CXhciDevice* device, bool otherSpeed);
RETURN_CODE ZelCommon_GetStringDescriptor(void* descriptor, std::uint16_t length, std::uint8_t index,
                                          std::uint16_t languageId, CXhciDevice* device);
RETURN_CODE ZelCommon_GetUsb2HubDescriptor(ZEL_USB_20_HUB_DESCRIPTOR& descriptor, CXhciDevice* device);
RETURN_CODE ZelCommon_GetUsb3HubDescriptor(ZEL_USB_30_HUB_DESCRIPTOR& descriptor, CXhciDevice* device,
                                           std::uint8_t index);
