#pragma once
// The device capability descriptors of a BOS set that the checks read field
// by field, laid out as on the wire.
#include "buskit/UsbDescriptors.h"

#include <cstdint>

using ZEL_USB_DEVICE_CAPABILITY_SUPERSPEED_USB_DESCRIPTOR = ZEL_USB_SUPERSPEED_USB_CAPABILITY_DESCRIPTOR;

#pragma pack(push, 1)

struct ZEL_USB_DEVICE_CAPABILITY_USB20_EXTENSION_DESCRIPTOR {
    std::uint8_t bLength;
    std::uint8_t bDescriptorType;
    std::uint8_t bDevCapabilityType;
    std::uint32_t bmAttributes;
};

struct ZEL_USB_DEVICE_CAPABILITY_CONTAINER_ID_DESCRIPTOR {
    std::uint8_t bLength;
    std::uint8_t bDescriptorType;
    std::uint8_t bDevCapabilityType;
    std::uint8_t bReserved;
    std::uint8_t ContainerID[16];
};

struct FW_USB_DEVICE_CAPABILITY_PLATFORM_DESCRIPTOR {
    std::uint8_t bLength;
    std::uint8_t bDescriptorType;
    std::uint8_t bDevCapabilityType;
    std::uint8_t bReserved;
    std::uint8_t PlatformCapabilityUUID[16];
};

// One sublink speed attribute, as its 32-bit word.
struct FW_USB_DEVICE_CAPABILITY_SUPERSPEEDPLUS_SPEED {
    std::uint32_t AsUlong32;
};

struct FW_USB_DEVICE_CAPABILITY_SUPERSPEEDPLUS_USB_DESCRIPTOR {
    std::uint8_t bLength;
    std::uint8_t bDescriptorType;
    std::uint8_t bDevCapabilityType;
    std::uint8_t bReserved;
    std::uint32_t bmAttributes;
    std::uint16_t wFunctionalitySupport;
    std::uint16_t wReserved;
    // bmSublinkSpeedAttr[] follows, as many as bLength holds.
};

struct ZEL_USB_DEVICE_CAPABILITY_PTM_DESCRIPTOR {
    std::uint8_t bLength;
    std::uint8_t bDescriptorType;
    std::uint8_t bDevCapabilityType;
};

#pragma pack(pop)

static_assert(sizeof(ZEL_USB_DEVICE_CAPABILITY_USB20_EXTENSION_DESCRIPTOR) == 7);
static_assert(sizeof(ZEL_USB_DEVICE_CAPABILITY_CONTAINER_ID_DESCRIPTOR) == 20);
static_assert(sizeof(FW_USB_DEVICE_CAPABILITY_PLATFORM_DESCRIPTOR) == 20);
static_assert(sizeof(FW_USB_DEVICE_CAPABILITY_SUPERSPEEDPLUS_USB_DESCRIPTOR) == 12);
static_assert(sizeof(ZEL_USB_DEVICE_CAPABILITY_PTM_DESCRIPTOR) == 3);
