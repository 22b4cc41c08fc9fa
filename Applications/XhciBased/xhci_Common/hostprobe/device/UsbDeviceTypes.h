#pragma once
// Device speeds and the device types the test services give tree nodes.
#include "buskit/UsbDescriptors.h"

#include <array>
#include <cstdint>

// Speeds in the test services' numbering (ZELE_USB_DEVICE_SPEED).
namespace usb_speed {
inline constexpr ZELE_USB_DEVICE_SPEED Low = 0;
inline constexpr ZELE_USB_DEVICE_SPEED Full = 1;
inline constexpr ZELE_USB_DEVICE_SPEED High = 2;
inline constexpr ZELE_USB_DEVICE_SPEED Gen1x1 = 3;
inline constexpr ZELE_USB_DEVICE_SPEED Gen2x1 = 4;
inline constexpr ZELE_USB_DEVICE_SPEED Gen1x2 = 5;
inline constexpr ZELE_USB_DEVICE_SPEED Gen2x2 = 6;
// What a speed byte holds when the speed is not known.
inline constexpr std::uint8_t UnknownByte = 255;

constexpr bool IsSuperSpeed(ZELE_USB_DEVICE_SPEED speed) { return speed >= Gen1x1 && speed <= Gen2x2; }
// The default pipe's packet size taken before the device descriptor is read.
constexpr std::uint16_t DefaultMaxPacketSize0(ZELE_USB_DEVICE_SPEED speed)
{
    if (speed == Low || speed == Full)
        return 8;
    return speed == High ? 64 : 512;
}
} // namespace usb_speed

// The type of a device-tree node.
enum TS_DEVICE_TYPE : std::uint8_t {
    TS_DEVICE_TYPE_NONE = 0,
    TS_DEVICE_TYPE_HS_HUB = 2,
    TS_DEVICE_TYPE_FS_HUB = 3,
    TS_DEVICE_TYPE_HS_DEVICE = 4,
    TS_DEVICE_TYPE_FS_DEVICE = 5,
    TS_DEVICE_TYPE_LS_DEVICE = 6,
    TS_DEVICE_TYPE_ANY_DEVICE = 7,
    TS_DEVICE_TYPE_SS_DEVICE = 13,
    TS_DEVICE_TYPE_XHCI_ROOT = 14,
    TS_DEVICE_TYPE_SS_HUB = 15,
    TS_DEVICE_TYPE_WINUSB_DEVICE = 17,
    TS_DEVICE_TYPE_SSP_DEVICE = 18,
    TS_DEVICE_TYPE_SSP_HUB = 19,
    TS_DEVICE_TYPE_ANY_USB2_DEVICE = 20,
    TS_DEVICE_TYPE_ANY_SS_DEVICE = 21,
    TS_DEVICE_TYPE_SSIC_DEVICE = 22,
    TS_DEVICE_TYPE_GEN1X2_DEVICE = 23,
    TS_DEVICE_TYPE_GEN2X2_DEVICE = 24,
    TS_DEVICE_TYPE_GEN1X2_HUB = 25,
    TS_DEVICE_TYPE_GEN2X2_HUB = 26,
};

// Types above this are neither devices nor hubs.
inline constexpr std::uint8_t kLastDeviceType = TS_DEVICE_TYPE_GEN2X2_HUB;

// Node types by speed 0 (Low) to 6 (Gen2x2); other speeds take the last column's rule.
inline constexpr std::array<TS_DEVICE_TYPE, 7> kDeviceTypeBySpeed = {
    TS_DEVICE_TYPE_LS_DEVICE,  TS_DEVICE_TYPE_FS_DEVICE,     TS_DEVICE_TYPE_HS_DEVICE,    TS_DEVICE_TYPE_SS_DEVICE,
    TS_DEVICE_TYPE_SSP_DEVICE, TS_DEVICE_TYPE_GEN1X2_DEVICE, TS_DEVICE_TYPE_GEN2X2_DEVICE};
inline constexpr std::array<TS_DEVICE_TYPE, 7> kHubTypeBySpeed = {
    TS_DEVICE_TYPE_NONE,    TS_DEVICE_TYPE_FS_HUB,     TS_DEVICE_TYPE_HS_HUB,    TS_DEVICE_TYPE_SS_HUB,
    TS_DEVICE_TYPE_SSP_HUB, TS_DEVICE_TYPE_GEN1X2_HUB, TS_DEVICE_TYPE_GEN2X2_HUB};

constexpr TS_DEVICE_TYPE DeviceTypeForSpeed(ZELE_USB_DEVICE_SPEED speed)
{
    return speed < kDeviceTypeBySpeed.size() ? kDeviceTypeBySpeed[speed] : TS_DEVICE_TYPE_SSIC_DEVICE;
}

constexpr TS_DEVICE_TYPE HubTypeForSpeed(ZELE_USB_DEVICE_SPEED speed)
{
    return speed < kHubTypeBySpeed.size() ? kHubTypeBySpeed[speed] : TS_DEVICE_TYPE_NONE;
}

constexpr bool IsUsb2HubType(std::uint8_t type)
{
    return type == TS_DEVICE_TYPE_HS_HUB || type == TS_DEVICE_TYPE_FS_HUB;
}

constexpr bool IsSuperSpeedHubType(std::uint8_t type)
{
    return type == TS_DEVICE_TYPE_SS_HUB || type == TS_DEVICE_TYPE_SSP_HUB || type == TS_DEVICE_TYPE_GEN1X2_HUB ||
           type == TS_DEVICE_TYPE_GEN2X2_HUB;
}

constexpr bool IsHubType(std::uint8_t type) { return IsUsb2HubType(type) || IsSuperSpeedHubType(type); }

constexpr bool IsDeviceType(std::uint8_t type)
{
    switch (type) {
    case TS_DEVICE_TYPE_HS_DEVICE:
    case TS_DEVICE_TYPE_FS_DEVICE:
    case TS_DEVICE_TYPE_LS_DEVICE:
    case TS_DEVICE_TYPE_SS_DEVICE:
    case TS_DEVICE_TYPE_SSP_DEVICE:
    case TS_DEVICE_TYPE_SSIC_DEVICE:
    case TS_DEVICE_TYPE_GEN1X2_DEVICE:
    case TS_DEVICE_TYPE_GEN2X2_DEVICE:
        return true;
    default:
        return false;
    }
}

// Short speed names of messages ("LS" ... "Gen2x2").
const char* SpeedName(ZELE_USB_DEVICE_SPEED speed);

// Capabilities device creation finds in a device's descriptors, in this order.
struct CDeviceCaps {
    bool remoteWakeup = false;
    bool pd = false;
    bool otg = false;
    bool uvc = false;
    bool phdc = false;
    bool mscBot = false;
    bool mscUasp = false;
    bool cbaf = false;
    bool billboard = false;
    bool auth = false;
    bool acb = false;
    bool bridge = false;
    bool uac3 = false;
};
static_assert(sizeof(CDeviceCaps) == 13);
