#pragma once
// The hub class descriptors, laid out as on the wire.
#include <cstdint>

#pragma pack(push, 1)

// The USB 2.0 hub descriptor in its largest form (255 ports).
struct ZEL_USB_20_HUB_DESCRIPTOR {
    std::uint8_t bLength;
    std::uint8_t bDescriptorType;
    std::uint8_t bNbrPorts;
    std::uint16_t wHubCharacteristics;
    std::uint8_t bPwrOn2PwrGood;
    std::uint8_t bHubContrCurrent;
    std::uint8_t variable[64]; // DeviceRemovable, then PortPwrCtrlMask
};

// The Enhanced SuperSpeed hub descriptor.
struct ZEL_USB_30_HUB_DESCRIPTOR {
    std::uint8_t bLength;
    std::uint8_t bDescriptorType;
    std::uint8_t bNbrPorts;
    std::uint16_t wHubCharacteristics;
    std::uint8_t bPwrOn2PwrGood;
    std::uint8_t bHubContrCurrent;
    std::uint8_t bHubHdrDecLat;
    std::uint16_t wHubDelay;
    std::uint16_t DeviceRemovable; // bit n: the device on port n is not removable
};

#pragma pack(pop)

static_assert(sizeof(ZEL_USB_20_HUB_DESCRIPTOR) == 71);
static_assert(sizeof(ZEL_USB_30_HUB_DESCRIPTOR) == 12);
