#pragma once
// USB standard descriptor layouts (wire order, multi-byte fields little-endian).
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

struct ZEL_USB_COMMON_DESCRIPTOR {
    uint8_t bLength;
    uint8_t bDescriptorType;
};

struct ZEL_USB_DEVICE_DESCRIPTOR {
    uint8_t bLength;
    uint8_t bDescriptorType;
    uint16_t bcdUSB;
    uint8_t bDeviceClass;
    uint8_t bDeviceSubClass;
    uint8_t bDeviceProtocol;
    uint8_t bMaxPacketSize0;
    uint16_t idVendor;
    uint16_t idProduct;
    uint16_t bcdDevice;
    uint8_t iManufacturer;
    uint8_t iProduct;
    uint8_t iSerialNumber;
    uint8_t bNumConfigurations;
};

struct ZEL_USB_CONFIGURATION_DESCRIPTOR {
    uint8_t bLength;
    uint8_t bDescriptorType;
    uint16_t wTotalLength;
    uint8_t bNumInterfaces;
    uint8_t bConfigurationValue;
    uint8_t iConfiguration;
    uint8_t bmAttributes;
    uint8_t bMaxPower;
};

struct ZEL_USB_INTERFACE_DESCRIPTOR {
    uint8_t bLength;
    uint8_t bDescriptorType;
    uint8_t bInterfaceNumber;
    uint8_t bAlternateSetting;
    uint8_t bNumEndpoints;
    uint8_t bInterfaceClass;
    uint8_t bInterfaceSubClass;
    uint8_t bInterfaceProtocol;
    uint8_t iInterface;
};

struct ZEL_USB_ENDPOINT_DESCRIPTOR {
    uint8_t bLength;
    uint8_t bDescriptorType;
    uint8_t bEndpointAddress;
    uint8_t bmAttributes;
    uint16_t wMaxPacketSize;
    uint8_t bInterval;
};

struct ZEL_USB_INTERFACE_ASSOCIATION_DESCRIPTOR {
    uint8_t bLength;
    uint8_t bDescriptorType;
    uint8_t bFirstInterface;
    uint8_t bInterfaceCount;
    uint8_t bFunctionClass;
    uint8_t bFunctionSubClass;
    uint8_t bFunctionProtocol;
    uint8_t iFunction;
};

struct ZEL_USB_BOS_DESCRIPTOR {
    uint8_t bLength;
    uint8_t bDescriptorType;
    uint16_t wTotalLength;
    uint8_t bNumDeviceCaps;
};

struct ZEL_USB_DEVICE_CAPABILITY_DESCRIPTOR {
    uint8_t bLength;
    uint8_t bDescriptorType;
    uint8_t bDevCapabilityType;
};

struct ZEL_USB_SUPERSPEED_USB_CAPABILITY_DESCRIPTOR {
    uint8_t bLength;
    uint8_t bDescriptorType;
    uint8_t bDevCapabilityType;
    uint8_t bmAttributes;
    uint16_t wSpeedsSupported;
    uint8_t bFunctionalitySupport;
    uint8_t bU1DevExitLat;
    uint16_t wU2DevExitLat;
};

#pragma pack(pop)

static_assert(sizeof(ZEL_USB_DEVICE_DESCRIPTOR) == 18);
static_assert(sizeof(ZEL_USB_CONFIGURATION_DESCRIPTOR) == 9);
static_assert(sizeof(ZEL_USB_INTERFACE_DESCRIPTOR) == 9);
static_assert(sizeof(ZEL_USB_ENDPOINT_DESCRIPTOR) == 7);
static_assert(sizeof(ZEL_USB_BOS_DESCRIPTOR) == 5);
static_assert(sizeof(ZEL_USB_SUPERSPEED_USB_CAPABILITY_DESCRIPTOR) == 10);

// Descriptor type codes of the USB specifications.
namespace usb_desc_type {
inline constexpr uint8_t Device = 1;
inline constexpr uint8_t Configuration = 2;
inline constexpr uint8_t String = 3;
inline constexpr uint8_t Interface = 4;
inline constexpr uint8_t Endpoint = 5;
inline constexpr uint8_t DeviceQualifier = 6;
inline constexpr uint8_t OtherSpeedConfiguration = 7;
inline constexpr uint8_t InterfaceAssociation = 11;
inline constexpr uint8_t Bos = 15;
inline constexpr uint8_t DeviceCapability = 16;
inline constexpr uint8_t Eusb2IsochEndpointCompanion = 18;
inline constexpr uint8_t Hub = 41;
inline constexpr uint8_t SuperSpeedHub = 42;
inline constexpr uint8_t SuperSpeedEndpointCompanion = 48;
inline constexpr uint8_t SuperSpeedPlusIsochEndpointCompanion = 49;
inline constexpr uint8_t ClassSpecificInterface = 0x24;
inline constexpr uint8_t ClassSpecificEndpoint = 0x25;
} // namespace usb_desc_type

// Device speed numbering of the xHCI test services; all ones means unknown.
using ZELE_USB_DEVICE_SPEED = uint32_t;
inline constexpr ZELE_USB_DEVICE_SPEED ZEL_USB_SPEED_UNKNOWN = 0xFFFFFFFFu;

// Descriptor bytes come from the device under test: these read a field only
// when it lies inside both the descriptor's bLength and the bytes available.
namespace usb_field {

inline bool Has(const ZEL_USB_COMMON_DESCRIPTOR& d, std::size_t offset, std::size_t available = SIZE_MAX)
{
    return offset < d.bLength && offset < available;
}

inline uint8_t Byte(const ZEL_USB_COMMON_DESCRIPTOR& d, std::size_t offset)
{
    return reinterpret_cast<const uint8_t*>(&d)[offset];
}

inline uint16_t Le16(const ZEL_USB_COMMON_DESCRIPTOR& d, std::size_t offset)
{
    return static_cast<uint16_t>(Byte(d, offset) | (Byte(d, offset + 1) << 8));
}

} // namespace usb_field
