#include "hostchecks/common/DescriptorGetters.h"

#include "buskit/DebugCapabilities.h"
#include "hostprobe/device/XhciDevice.h"

#include <algorithm>
#include <cstring>

// CXhciDevice::GetDescriptor serves the built-in device, configuration,
// string and hub descriptors itself when they are hard-coded, copying no more
// than each holds; the qualifier and the other-speed configuration it does not
// serve are copied here the same way.

namespace {

constexpr std::uint16_t kQualifierLength = 10;

RETURN_CODE CopyBuiltIn(const std::uint8_t* stored, std::uint32_t storedLength, void* destination,
                        std::uint32_t length)
{
    if (stored == nullptr)
        return RETURN_CODE_STALL;
    const std::uint32_t copied = std::min(length, storedLength);
    std::memcpy(destination, stored, copied);
    return copied;
}

} // namespace

RETURN_CODE ZelCommon_GetDeviceDescriptor(ZEL_USB_DEVICE_DESCRIPTOR& descriptor, CXhciDevice* device,
                                          std::uint16_t length)
{
    // The record holds 18 bytes, whatever length a caller asks for.
    const std::uint16_t asked = std::min<std::uint16_t>(length, sizeof(descriptor));
    return CXhciDevice::GetDescriptor(device, usb_desc_type::Device, 0, 0, &descriptor, asked);
}

RETURN_CODE ZelCommon_GetDeviceQualifierDescriptor(void* descriptor, CXhciDevice* device)
{
    if (DebugCapDevDescHardCoded())
        return CopyBuiltIn(GetUsbDebugCaps().GetDevQualDesc(), kQualifierLength, descriptor, kQualifierLength);
    return CXhciDevice::GetDescriptor(device, usb_desc_type::DeviceQualifier, 0, 0, descriptor, kQualifierLength);
}

RETURN_CODE ZelCommon_GetConfigDescriptor(void* descriptor, std::uint16_t length, std::uint8_t index,
                                          CXhciDevice* device, bool otherSpeed)
{
    if (otherSpeed && DebugCapConfigDescHardCoded()) {
        const std::uint8_t* stored = GetUsbDebugCaps().GetConfigDesc(index, true);
        const std::uint32_t total = stored != nullptr ? static_cast<std::uint32_t>(stored[2] | stored[3] << 8) : 0;
        return CopyBuiltIn(stored, total, descriptor, length);
    }
    const std::uint8_t type = otherSpeed ? usb_desc_type::OtherSpeedConfiguration : usb_desc_type::Configuration;
    return CXhciDevice::GetDescriptor(device, type, index, 0, descriptor, length);
}

RETURN_CODE ZelCommon_GetStringDescriptor(void* descriptor, std::uint16_t length, std::uint8_t index,
                                          std::uint16_t languageId, CXhciDevice* device)
{
    return CXhciDevice::GetDescriptor(device, usb_desc_type::String, index, languageId, descriptor, length);
}

RETURN_CODE ZelCommon_GetUsb2HubDescriptor(ZEL_USB_20_HUB_DESCRIPTOR& descriptor, CXhciDevice* device)
{
    return CXhciDevice::GetDescriptor(device, usb_desc_type::Hub, 0, 0, &descriptor, sizeof(descriptor));
}

RETURN_CODE ZelCommon_GetUsb3HubDescriptor(ZEL_USB_30_HUB_DESCRIPTOR& descriptor, CXhciDevice* device,
                                           std::uint8_t index)
{
    // There is one built-in Enhanced SuperSpeed hub descriptor, at index 0.
    if (DebugCapHubDescHardCoded() && index != 0)
        return RETURN_CODE_STALL;
    return CXhciDevice::GetDescriptor(device, usb_desc_type::SuperSpeedHub, index, 0, &descriptor,
                                      sizeof(descriptor));
}
