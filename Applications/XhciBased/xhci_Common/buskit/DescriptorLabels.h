#pragma once
// Short human-readable names of USB descriptors, for descriptor dumps.
// CUsbHelper exposes these as its static label functions.
#include "UsbDescriptors.h"

#include <string>
#include <utility>

namespace descriptor_labels {

using Label = std::pair<bool, std::string>;

// Each function reads only bytes inside the descriptor's bLength; a descriptor
// too short for the fields a label shows is labelled as short.
std::string Generate(const ZEL_USB_COMMON_DESCRIPTOR& descriptor, const ZEL_USB_INTERFACE_DESCRIPTOR* interface,
                     ZELE_USB_DEVICE_SPEED speed);
Label GenerateUVC(const ZEL_USB_COMMON_DESCRIPTOR& descriptor, unsigned char interfaceSubClass);
Label GenerateUAC(const ZEL_USB_COMMON_DESCRIPTOR& descriptor, unsigned char interfaceSubClass,
                  unsigned char interfaceProtocol);
Label GenerateBOSCapability(const ZEL_USB_COMMON_DESCRIPTOR& descriptor);
std::string InterfaceClass(const ZEL_USB_INTERFACE_DESCRIPTOR& interface);

const char* EpType(const ZEL_USB_ENDPOINT_DESCRIPTOR& endpoint);
const char* EpDir(const ZEL_USB_ENDPOINT_DESCRIPTOR& endpoint);
std::string EpInterval(const ZEL_USB_ENDPOINT_DESCRIPTOR& endpoint);

} // namespace descriptor_labels
